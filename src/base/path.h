// Paths as texts.
#pragma once

#include <string_view>

namespace lodex::impl {

// The directory part of a path, as g_path_get_dirname gives it: the path
// before its last '/', less the slashes right before that one ("/" in the
// root directory), or "." without a '/'.
std::string_view path_get_dirname(std::string_view path);

}  // namespace lodex::impl
