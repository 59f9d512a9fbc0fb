/*
 * Cuts a path at its last '/': "a//b/x.lx" has it at 4, base stops at 3, four characters remain.
 */
#include "base/path.h"

namespace lodex::impl {

std::string_view path_get_dirname(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  size_t base = slash;
  while (base > 0 && path[base] == '/') base--;
  return path.substr(0, base + 1);
}

}  // namespace lodex::impl
