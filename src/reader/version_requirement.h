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
inline bool comparison_from_str(std::string_view text, Comparison& comparison) {
  if (text.size() == 1 || (text.size() == 2 && text[1] == '=')) {
    const bool equals_after = text.size() == 2;
    switch (text[0]) {
      case '<': comparison = equals_after ? Comparison::le : Comparison::lt; return true;
      case '>': comparison = equals_after ? Comparison::ge : Comparison::gt; return true;
      case '=':
        if (equals_after) return false;
        comparison = Comparison::eq;
        return true;
      case '!':
        if (!equals_after) return false;
        comparison = Comparison::ne;
        return true;
    }
  }
  return false;
}

struct VersionRequirement {
  const char* name = nullptr;     // never empty
  const char* version = nullptr;  // present exactly when comparison != any
  Comparison comparison = Comparison::any;
  uint32_t name_length = 0;
  uint32_t version_length = 0;
  std::string_view name_view() const { return {name, name_length}; }
  std::string_view version_view() const { return {version, version_length}; }
};

}  // namespace lodex::impl
