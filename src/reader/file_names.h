// What the names of package files say: which names are package files, how a
// file's key is formed, and which files are uninstalled variants.
#pragma once

#include <string_view>

#include "base/text.h"

namespace lodex::impl {

// NAME.lx, with a NAME of at least one character.
inline bool ends_in_dotlx(std::string_view name) { return name.size() > 3 && ends_with(name, ".lx"); }

// The name of an uninstalled variant, NAME-uninstalled: no variant of it
// is looked for. "-uninstalled" alone is no such name.
inline bool name_ends_in_uninstalled(std::string_view name) {
  return name.size() >= 13 && ends_with(name, "-uninstalled");
}

// A package read from a path that holds "uninstalled.lx" anywhere is an
// uninstalled variant.
inline bool path_marks_uninstalled(std::string_view path) {
  return path.find("uninstalled.lx") != std::string_view::npos;
}

// The key of a package read by file name: from its last '/' (included) up to
// the extension.
inline std::string_view key_for_file_name(std::string_view name) {
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string_view::npos ? 0 : slash;
  return name.substr(start, name.size() - 3 - start);
}

}  // namespace lodex::impl
