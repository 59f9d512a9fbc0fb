// The package set: the records built from package files, version
// comparison, and the operations the front end and the reader share.
#pragma once

#include <cstdint>
#include <cstddef>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/name_index.h"
#include "base/span.h"

namespace lodex::impl {

class Engine;

// ---------------------------------------------------------------------------
// Flag type bits: the kind of one flag, or a set of kinds to print.
// ---------------------------------------------------------------------------

constexpr uint8_t LIBS_l = 1;        // a library to link: -lNAME
constexpr uint8_t LIBS_L = 2;        // a library directory: -LDIR
constexpr uint8_t LIBS_OTHER = 4;    // any other linker argument
constexpr uint8_t CFLAGS_I = 8;      // an include directory: -IDIR
constexpr uint8_t CFLAGS_OTHER = 16; // any other compiler argument
constexpr uint8_t LIBS_ANY = LIBS_l | LIBS_L | LIBS_OTHER;
constexpr uint8_t CFLAGS_ANY = CFLAGS_I | CFLAGS_OTHER;

// ---------------------------------------------------------------------------
// Version operators
// ---------------------------------------------------------------------------

enum Comparison : int32_t {
  CMP_LT,
  CMP_GT,
  CMP_LE,
  CMP_GE,
  CMP_EQ,
  CMP_NE,
  CMP_ANY,
};

// Orders two version texts: negative when a is older than b, 0 when they
// count as equal, positive when a is newer.
int rpmvercmp(const char* a, const char* b);
int compare_versions(const char* a, const char* b);
// True when version a meets the comparison with the wanted version b. With
// CMP_ANY neither text is read, so both may be null.
bool version_test(Comparison comparison, const char* a, const char* b);
// The operator's text; "(any)" for CMP_ANY.
const char* comparison_to_str(Comparison comparison);

// ---------------------------------------------------------------------------
// Records built from package files
//
// Texts are zero-terminated and owned by the record that holds them; a null
// text is "none", which the file format tells apart from the empty text.
// ---------------------------------------------------------------------------

// The text, or the fallback when it is none (for messages and outputs).
inline const char* text_or(const char* text, const char* fallback) { return text ? text : fallback; }

// One compiler or linker argument, stored escaped for a POSIX shell.
struct Flag {
  const char* arg;  // the argument text, its prefix included
  uint8_t type;     // exactly one flag type bit
};

// One item of a module list: a package name with an optional constraint.
struct VersionRequirement {
  const char* name = nullptr;     // never empty
  const char* version = nullptr;  // present exactly when comparison != CMP_ANY
  Comparison comparison = CMP_ANY;
  uint32_t name_length = 0;
  std::string_view name_view() const { return {name, name_length}; }
};

struct Variable {
  const char* name;
  const char* value;  // already substituted
};

// What the reader makes of one package file. It never changes once read, so
// a client shares it between runs while the file stays the same. The record
// and everything it points to are one block of memory: the arrays follow
// the record, in the order of the accessors below, so that the record
// holds only their lengths.
struct PackageFile {
  const char* name = nullptr;
  const char* version = nullptr;
  const char* description = nullptr;
  const char* url = nullptr;
  const char* file_dir = nullptr;  // directory of the package file

  Span<const VersionRequirement> requires_specs() const { return {requirements(), counts_[kRequires]}; }
  Span<const VersionRequirement> requires_private_specs() const {
    return {requirements() + counts_[kRequires], counts_[kRequiresPrivate]};
  }
  Span<const VersionRequirement> conflict_specs() const {
    return {requirements() + counts_[kRequires] + counts_[kRequiresPrivate], counts_[kConflicts]};
  }
  Span<const Flag> libs() const { return {flags(), counts_[kLibs]}; }  // Libs and Libs.private, in file order
  Span<const Flag> cflags() const { return {flags() + counts_[kLibs], counts_[kCflags]}; }
  Span<const Variable> variables() const { return {variables_data(), counts_[kVariables]}; }  // in file order

  // The file's own variable of that name, or null.
  const char* own_variable(std::string_view name) const;
  // The requirement written for a package name: of several, the last one,
  // the Requires.private line counting after the Requires line. Null when
  // the name is not required.
  const VersionRequirement* requirement_for(std::string_view name) const;

  // Where the arrays of a record with these lengths start, from the
  // record's own address, and the block's size (given its texts' bytes).
  enum Count { kRequires, kRequiresPrivate, kConflicts, kLibs, kCflags, kVariables, kVariableSlots,
               kRequirementSlots, kCounts };
  struct Layout {
    size_t requirements, flags, variables, slots, texts, size;
  };
  static Layout layout(const uint32_t (&counts)[kCounts], size_t text_bytes);
  uint32_t counts_[kCounts] = {};

 private:
  const char* base() const { return reinterpret_cast<const char*>(this); }
  Layout layout() const { return layout(counts_, 0); }
  const VersionRequirement* requirements() const {
    return reinterpret_cast<const VersionRequirement*>(base() + layout().requirements);
  }
  const Flag* flags() const { return reinterpret_cast<const Flag*>(base() + layout().flags); }
  const Variable* variables_data() const { return reinterpret_cast<const Variable*>(base() + layout().variables); }
  const uint64_t* slots() const { return reinterpret_cast<const uint64_t*>(base() + layout().slots); }
};

struct PackageFileDeleter {
  void operator()(PackageFile* file) const;
};
using PackageFilePtr = std::unique_ptr<PackageFile, PackageFileDeleter>;

struct Package;

// Requirements of a loaded package: its private ones followed by its public
// ones (either part may be empty).
class RequirementList {
 public:
  RequirementList(Span<Package* const> first, Span<Package* const> second)
      : first_(first), second_(second) {}
  size_t size() const { return first_.size() + second_.size(); }
  bool empty() const { return size() == 0; }
  Package* operator[](size_t i) const {
    return i < first_.size() ? first_[i] : second_[i - first_.size()];
  }

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Package*;
    using difference_type = std::ptrdiff_t;
    using pointer = Package* const*;
    using reference = Package*;

    iterator(const RequirementList* list, size_t i) : list_(list), i_(i) {}
    Package* operator*() const { return (*list_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const iterator& other) const { return i_ != other.i_; }
    bool operator==(const iterator& other) const { return i_ == other.i_; }

   private:
    const RequirementList* list_;
    size_t i_;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  Span<Package* const> first_;
  Span<Package* const> second_;
};

// One loaded package of a package set.
struct Package {
  const PackageFile* file = nullptr;
  const char* key = nullptr;  // name in the package table

  // The flags: the file's, less those verification took out (then held
  // here: libs, then cflags).
  Span<const Flag> libs() const { return filtered ? filtered[0] : file->libs(); }
  Span<const Flag> cflags() const { return filtered ? filtered[1] : file->cflags(); }
  Span<const Flag>* filtered = nullptr;

  // The packages of the requirements resolved so far, in line order; room
  // for all of them is made when the package is registered.
  Package** public_pkgs = nullptr;
  uint32_t public_count = 0;
  uint32_t private_count = 0;
  Package** private_pkgs = nullptr;

  int32_t path_position = 0;  // position of the search directory, from 1
  uint32_t walk_mark = 0;     // the last fast walk that entered it
  bool uninstalled = false;   // read from an uninstalled variant
  bool in_requires_chain = false;  // set while the literal walk is inside it
  bool loading = false;       // registered, its requirements not all resolved

  // The packages of Requires, in order.
  RequirementList requires_pkgs() const { return {{}, {public_pkgs, public_count}}; }
  // Those of Requires.private followed by those of Requires.
  RequirementList requires_private_pkgs() const {
    return {{private_pkgs, private_count}, {public_pkgs, public_count}};
  }
};

// ---------------------------------------------------------------------------
// Lookup and listing (the package set of the run, see lookup.cc)
// ---------------------------------------------------------------------------

// Gets the package set ready: registers the virtual "lodex" package and,
// when the run lists every package or traces its work, scans the search
// path. Later calls do nothing.
void package_init(Engine& engine);
// The loaded and verified package for a name or a package file name, or
// none. get_package reports a name that is not in the search path.
Package* get_package(Engine& engine, const char* name);
Package* get_package_quiet(Engine& engine, const char* name);
// Prints one line per package file found in the search path; with a
// visitor, also hands it each listed package.
struct ListedPackage {
  const char* key;
  const char* name;
  const char* description;
};
using ListVisitor = void (*)(void* context, const ListedPackage& package);
void print_package_list(Engine& engine, ListVisitor visitor = nullptr, void* context = nullptr);

// ---------------------------------------------------------------------------
// Verification and the requirement walk
// ---------------------------------------------------------------------------

// Checks a just-loaded package (fields, required versions, conflicts) and
// takes out flags naming system directories; a failure ends the run.
void verify_package(Engine& engine, Package* package);

// Appends a copy of every ':'-separated component of the text, empty ones
// included.
void add_env_variable_to_list(std::vector<std::string>& list, std::string_view text);

// Puts the pre-order depth-first walk of the package's requirements (private
// ones too when include_private) in front of the list; a package already on
// the current path is skipped. Every path is walked, so this is the literal
// form that debug traces show; the two below give its results in time
// linear in packages plus requirements.
void recursive_fill_list(Engine& engine, Package* package, bool include_private,
                         std::deque<Package*>& list);

// The walks of the packages, one after another, keeping only the last
// occurrence of each key: what flag assembly works on.
std::vector<Package*> requirement_closure(Engine& engine, const std::vector<Package*>& packages,
                                          bool include_private);

// Calls visit on each distinct package of the package's walk (private
// requirements included) in the order of first occurrence, until visit
// returns true. Returns the package visit stopped at, or none.
template <typename Visit>
Package* find_in_walk(uint32_t mark, Package* package, Visit visit);

// ---------------------------------------------------------------------------
// Flag assembly
// ---------------------------------------------------------------------------

// The merged, ordered and thinned flags of the given types over the packages
// and everything they require. With flags, also hands out the flags the text
// is made of, in its order.
std::string packages_get_flags(Engine& engine, const std::vector<Package*>& packages,
                               uint8_t types, std::vector<const Flag*>* flags = nullptr);
// Appends one flag as the flags text shows it (with the sysroot, if any).
void append_flag_text(const Engine& engine, const Flag& flag, std::string& text);

// ---------------------------------------------------------------------------
// Variables
// ---------------------------------------------------------------------------

// A variable's value for a package: globals first, then the package file's
// own variables, then the built-in "lxfiledir". Null when it is not defined.
// The value stays valid while the package and the run do.
const char* package_get_var(const Engine& engine, const PackageFile& file, std::string_view name);
// The values over a list of packages, each followed by one blank, less the
// last blank.
std::string packages_get_var(const Engine& engine, const std::vector<Package*>& packages,
                             std::string_view name);

// ---------------------------------------------------------------------------

template <typename Visit>
Package* find_in_walk(uint32_t mark, Package* package, Visit visit) {
  // Pre-order, requirements in list order, each package once: the order in
  // which packages first appear in the literal walk.
  struct Level {
    Package* package;
    size_t next;
  };
  std::vector<Level> path;
  auto enter = [&](Package* p) -> bool {
    p->walk_mark = mark;
    path.push_back({p, 0});
    return visit(p);
  };
  if (enter(package)) return package;
  while (!path.empty()) {
    Level& level = path.back();
    const RequirementList requirements = level.package->requires_private_pkgs();
    if (level.next == requirements.size()) {
      path.pop_back();
      continue;
    }
    Package* next = requirements[level.next++];
    if (next->walk_mark != mark && enter(next)) return next;
  }
  return nullptr;
}

}  // namespace lodex::impl
