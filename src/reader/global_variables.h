// Global variables: the built-in ones and those the caller defines
// (--define-variable). They hide any package variable of the same name.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/name_index.h"
#include "base/text.h"

namespace lodex::impl {

class GlobalVariables {
 public:
  // The value, or null when the name is not defined.
  const char* lookup(std::string_view name) const;
  // The same as a view, whose data() is null when the name is not defined.
  std::string_view value(std::string_view name) const {
    const uint32_t position = find(name);
    return position == NameIndex::npos ? std::string_view() : std::string_view(entries_[position].value);
  }
  bool contains(std::string_view name) const { return find(name) != NameIndex::npos; }
  // Defines a name that is not defined yet.
  void define(std::string_view name, std::string_view value);

  // Every definition in order: two runs whose package files read the same
  // have the same fingerprint.
  const std::string& fingerprint() const { return fingerprint_; }
  // Calls visit(name, value) for each definition, in order.
  template <typename Visit>
  void for_each(Visit visit) const {
    for (const Entry& entry : entries_) visit(std::string_view(entry.name), std::string_view(entry.value));
  }

 private:
  // Few variables are searched one by one; many get an index.
  uint32_t find(std::string_view name) const {
    if (index_.size() > 0) return find_indexed(name);
    for (size_t i = 0; i < entries_.size(); ++i)
      if (same_text(entries_[i].name, name)) return static_cast<uint32_t>(i);
    return NameIndex::npos;
  }
  uint32_t find_indexed(std::string_view name) const;

  struct Entry {
    std::string name;
    std::string value;
  };
  std::vector<Entry> entries_;
  NameIndex index_;  // once there are many
  std::string fingerprint_;
};

// The two built-in globals every run defines first: the sysroot
// (LODEX_SYSROOT_DIR, else "/") and the top build directory
// (LODEX_TOP_BUILD_DIR, else "$(top_builddir)"), in that order.
using GlobalDefinition = std::pair<std::string_view, std::string_view>;
std::array<GlobalDefinition, 2> builtin_globals(const std::optional<std::string>& sysroot,
                                                const std::optional<std::string>& top_build_dir);
// The globals of a file read outside a run (lodex-lint, lodex-inspect):
// the built-in ones at their defaults, builtin_globals(nullopt, nullopt).
GlobalVariables default_global_variables();
// Whether a name is one of the built-in globals.
bool is_builtin_global(std::string_view name);

}  // namespace lodex::impl
