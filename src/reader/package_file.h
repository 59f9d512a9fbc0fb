// What the reader makes of one package file: a record that never changes
// once read, so that a client shares it between runs while the file stays
// the same.
//
// Texts are zero-terminated and owned by the record; a null text is "none",
// which the file format tells apart from the empty text. The record and
// everything it points to are one block of memory: the arrays follow the
// record, in the order of the accessors below, so that the record holds only
// their lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/name_index.h"
#include "base/span.h"
#include "reader/flag.h"
#include "reader/version_requirement.h"

namespace lodex::impl {

// The text, or the fallback when it is none (for messages and outputs).
inline const char* text_or(const char* text, const char* fallback) { return text ? text : fallback; }

struct Variable {
  const char* name;
  const char* value;  // already substituted
  uint32_t name_length;
  uint32_t value_length;
  std::string_view name_view() const { return {name, name_length}; }
  std::string_view value_view() const { return {value, value_length}; }
};

struct PackageFile {
  const char* name = nullptr;
  const char* version = nullptr;
  const char* description = nullptr;
  const char* url = nullptr;
  // The licence and origin lines, when the record keeps them (see
  // origin_fields.h).
  const char* license = nullptr;
  const char* license_file = nullptr;
  const char* copyright = nullptr;
  const char* source = nullptr;
  const char* supplier = nullptr;
  const char* file_dir = nullptr;  // directory of the package file, kept with the variables
  uint32_t version_length = 0;
  std::string_view version_view() const { return {version, version_length}; }
  // The physical line (from 1) each module list's line starts on: the line
  // that gave its items; 0 without one.
  struct FieldLines {
    uint32_t requires = 0, requires_private = 0, conflicts = 0;
  };
  FieldLines field_lines;

  Span<const VersionRequirement> requires_specs() const { return {requirements(), counts.requires}; }
  Span<const VersionRequirement> requires_private_specs() const {
    return {requirements() + counts.requires, counts.requires_private};
  }
  Span<const VersionRequirement> conflict_specs() const {
    return {requirements() + counts.requires + counts.requires_private, counts.conflicts};
  }
  Span<const Flag> libs() const { return {flags(), counts.libs}; }  // Libs and Libs.private, in file order
  Span<const Flag> cflags() const { return {flags() + counts.libs, counts.cflags}; }
  Span<const Variable> variables() const { return {variables_data(), counts.variables}; }  // in file order

  // The file's own variable of that name; a view with a null data() when
  // there is none.
  std::string_view own_variable(std::string_view name) const;
  // The requirement written for a package name: of several, the last one,
  // the Requires.private line counting after the Requires line. Null when
  // the name is not required. It searches the lists: a caller that asks
  // for many names of one record uses RequirementsByName.
  const VersionRequirement* requirement_for(std::string_view name) const;

  // The lengths of the arrays that follow the record.
  struct Counts {
    uint32_t requires = 0, requires_private = 0, conflicts = 0;
    uint32_t libs = 0, cflags = 0, variables = 0;
    uint32_t variable_slots = 0;  // of the index of variables
  };
  // Where the arrays of a record with these lengths start, from the
  // record's own address, and the block's size (given its texts' bytes).
  // Each array's items are a multiple of 8 bytes long, so every array but
  // the texts is aligned for its items.
  struct Layout {
    size_t requirements, flags, variables, slots, texts, size;
  };
  static Layout layout(const Counts& counts, size_t text_bytes) {
    Layout layout;
    const size_t resolvable = size_t(counts.requires) + counts.requires_private;
    layout.requirements = sizeof(PackageFile);
    layout.flags = layout.requirements + (resolvable + counts.conflicts) * sizeof(VersionRequirement);
    layout.variables = layout.flags + (size_t(counts.libs) + counts.cflags) * sizeof(Flag);
    layout.slots = layout.variables + counts.variables * sizeof(Variable);
    layout.texts = layout.slots + counts.variable_slots * sizeof(uint64_t);
    layout.size = layout.texts + text_bytes;
    return layout;
  }
  Counts counts;

 private:
  const char* base() const { return reinterpret_cast<const char*>(this); }
  Layout layout() const { return layout(counts, 0); }
  const VersionRequirement* requirements() const {
    return reinterpret_cast<const VersionRequirement*>(base() + layout().requirements);
  }
  const Flag* flags() const { return reinterpret_cast<const Flag*>(base() + layout().flags); }
  const Variable* variables_data() const { return reinterpret_cast<const Variable*>(base() + layout().variables); }
  const uint64_t* slots() const { return reinterpret_cast<const uint64_t*>(base() + layout().slots); }
};

static_assert(sizeof(PackageFile) % 8 == 0 && sizeof(VersionRequirement) % 8 == 0 && sizeof(Flag) % 8 == 0 &&
                  sizeof(Variable) % 8 == 0,
              "the arrays of a record stay aligned");

// The requirement written last for each name of a record's Requires and
// Requires.private lines, for a caller that asks for many names.
class RequirementsByName {
 public:
  explicit RequirementsByName(const PackageFile& file);
  const VersionRequirement* find(std::string_view name) const;

 private:
  const PackageFile& file_;
  const VersionRequirement* all_;
  NameIndex index_;  // of long lists: name -> position of its last requirement
};

// A record either owns its block (freed with it) or lies in an arena that
// outlives it.
struct PackageFileDeleter {
  bool owns_block = true;
  void operator()(PackageFile* file) const;
};
using PackageFilePtr = std::unique_ptr<PackageFile, PackageFileDeleter>;

}  // namespace lodex::impl
