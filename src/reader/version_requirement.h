// One item of a module list (Requires, Requires.private, Conflicts, the
// command line): a package name with an optional version constraint.
#pragma once

#include <cstdint>
#include <string_view>

namespace lodex::impl {

// The operator of a constraint; any is no operator at all.
enum class Comparison : int32_t { lt, gt, le, ge, eq, ne, any };

// The operator's text; "(any)" for Comparison::any.
const char* comparison_to_str(Comparison comparison);
// The operator a text names, or false when it names none.
bool comparison_from_str(std::string_view text, Comparison& comparison);

struct VersionRequirement {
  const char* name = nullptr;     // never empty
  const char* version = nullptr;  // present exactly when comparison != any
  Comparison comparison = Comparison::any;
  uint32_t name_length = 0;
  std::string_view name_view() const { return {name, name_length}; }
};

}  // namespace lodex::impl
