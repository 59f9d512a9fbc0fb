// The package set: run settings and global variables, version comparison,
// and the records and operations the front end and the reader share.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/name_index.h"
#include "pkg/string_table.h"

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
// ---------------------------------------------------------------------------

struct Package;

// The text, or the fallback when it is none (for messages and outputs).
inline const char* text_or(const std::optional<std::string>& text, const char* fallback) {
  return text ? text->c_str() : fallback;
}

// One compiler or linker argument, stored escaped for a POSIX shell.
struct Flag {
  uint8_t type;     // exactly one flag type bit
  std::string arg;  // the argument text, its prefix included
};

// One item of a module list: a package name with an optional constraint.
struct VersionRequirement {
  std::string name;  // never empty
  Comparison comparison = CMP_ANY;
  std::optional<std::string> version;  // present exactly when comparison != CMP_ANY
  Package* owner = nullptr;            // the package whose file holds the item
};

// A package's requirements by the name written in its file. A later item of
// the same name replaces an earlier one.
class RequirementIndex {
 public:
  const VersionRequirement* find(std::string_view name) const;
  void set(const VersionRequirement& requirement);

 private:
  std::vector<const VersionRequirement*> items_;  // in the order set; point into the item lists
  // For many items, built when first needed: the last item of each name.
  mutable std::vector<const VersionRequirement*> unique_;
  mutable NameIndex index_;
  mutable size_t indexed_ = 0;  // items_ covered by the index
};

// One loaded package. A text field is none when the file has no such line,
// and the empty text when the line's value is empty.
struct Package {
  std::string key;  // name in the package table; set once the file is read
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> description;
  std::optional<std::string> url;
  std::optional<std::string> file_dir;  // directory of the package file

  std::vector<VersionRequirement> requires_specs;
  std::vector<Package*> requires_pkgs;  // packages of requires_specs, in order
  std::vector<VersionRequirement> requires_private_specs;
  // Packages of requires_private_specs, then those of requires_specs.
  std::vector<Package*> requires_private_pkgs;

  std::vector<Flag> libs;    // Libs and Libs.private, in file order
  std::vector<Flag> cflags;  // Cflags, in file order

  // The file's variables, values already substituted (an empty table when
  // the file defines none).
  StringTable variables;
  RequirementIndex requirement_index;
  std::vector<VersionRequirement> conflict_specs;

  int32_t uninstalled = 0;    // 1 when read from an uninstalled variant
  int32_t path_position = 0;  // position of the search directory, from 1
  int32_t libs_seen = 0;
  int32_t libs_private_seen = 0;
  int32_t in_requires_chain = 0;  // set while the literal walk is inside it
  uint32_t walk_mark = 0;         // the last fast walk that entered it
};

// A value no package's walk_mark holds yet, for one fast walk. Fast walks do
// not nest.
uint32_t new_walk_mark();

// ---------------------------------------------------------------------------
// Lookup and listing
// ---------------------------------------------------------------------------

// Scans the search path once and registers the virtual "lodex" package;
// later calls do nothing.
void package_init();
// The loaded and verified package for a name or a package file name, or
// none. get_package reports a name that is not in the search path.
Package* get_package(const char* name);
Package* get_package_quiet(const char* name);
// Prints one line per package file found in the search path.
void print_package_list();

// Forgets every package and the scan (for embedding the engine in tests and
// fuzzers; the program itself never frees a package).
void reset_package_set();

// ---------------------------------------------------------------------------
// Verification and the requirement walk
// ---------------------------------------------------------------------------

// Checks a just-loaded package (fields, required versions, conflicts) and
// removes flags naming system directories; a failure ends the run. The
// system directories come from the environment, read at the first
// verification after the package set was made.
void verify_package(Package* package);
// Makes the next verification read the environment again.
void forget_system_dirs();

// Appends a copy of every ':'-separated component of the text, empty ones
// included.
void add_env_variable_to_list(std::vector<std::string>& list, const char* text);

// Puts the pre-order depth-first walk of the package's requirements (private
// ones too when include_private) in front of the list; a package already on
// the current path is skipped. Every path is walked, so this is the literal
// form that debug traces show; the two below give its results in time
// linear in packages plus requirements.
void recursive_fill_list(Package* package, bool include_private, std::deque<Package*>& list);

// The walks of the packages, one after another, keeping only the last
// occurrence of each key: what flag assembly works on.
std::vector<Package*> requirement_closure(const std::vector<Package*>& packages,
                                          bool include_private);

// Calls visit on each distinct package of the package's walk (private
// requirements included) in the order of first occurrence, until visit
// returns true. Returns the package visit stopped at, or none.
template <typename Visit>
Package* find_in_walk(Package* package, Visit visit);

// ---------------------------------------------------------------------------
// Flag assembly
// ---------------------------------------------------------------------------

// The merged, ordered and thinned flags of the given types over the packages
// and everything they require.
std::string packages_get_flags(const std::vector<Package*>& packages, uint8_t types);

// ---------------------------------------------------------------------------
// Variables
// ---------------------------------------------------------------------------

// A copy of the variable's value for the package: globals first, then the
// package file's own variables, then the built-in "lxfiledir".
std::optional<std::string> package_get_var(const Package& package, const std::string& name);
// The same lookup, without a copy: the value stays valid while the package
// and the global variables do. Null when the variable is not defined.
const char* find_variable(const Package& package, std::string_view name);
// The values over a list of packages, each followed by one blank, less the
// last blank.
std::string packages_get_var(const std::vector<Package*>& packages, const std::string& name);

// ---------------------------------------------------------------------------
// Run settings and global variables
// ---------------------------------------------------------------------------

// Directories in which package files are searched, in search order.
extern std::vector<std::string> search_dirs;

// Loading switches: 1 means the lines of that kind are not read.
extern int ignore_requires;
extern int ignore_private_libs;
extern int ignore_requires_private;
// 1: a lookup by name does not try the uninstalled variant first.
extern int disable_uninstalled;

void add_search_dir(const char* dir);
void add_search_dirs(const char* path, const char* delimiter);

// Defines a global variable; a second definition of a name ends the run.
void define_global_variable(const char* name, const char* value);
// The value of a global variable, or null when it is not defined.
const char* lookup_global_variable(std::string_view name);

void enable_private_libs();
void disable_private_libs();
void enable_requires();
void disable_requires();
void enable_requires_private();
void disable_requires_private();

// Puts the run settings back to their start-up values (for embedding the
// engine in tests and fuzzers; the program itself runs once).
void reset_pkg_settings();

// ---------------------------------------------------------------------------

template <typename Visit>
Package* find_in_walk(Package* package, Visit visit) {
  // Pre-order, requirements in list order, each package once: the order in
  // which packages first appear in the literal walk.
  struct Level {
    Package* package;
    size_t next;
  };
  const uint32_t mark = new_walk_mark();
  std::vector<Level> path;
  auto enter = [&](Package* p) -> bool {
    p->walk_mark = mark;
    path.push_back({p, 0});
    return visit(p);
  };
  if (enter(package)) return package;
  while (!path.empty()) {
    Level& level = path.back();
    const std::vector<Package*>& requirements = level.package->requires_private_pkgs;
    if (level.next == requirements.size()) {
      path.pop_back();
      continue;
    }
    Package* next = requirements[level.next++];
    if (next->walk_mark != mark && enter(next)) return next;
  }
  return nullptr;
}
