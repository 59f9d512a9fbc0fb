// Where the directories of the search path come from, in their order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/environment.h"

namespace lodex::impl {

enum class PathSource { caller, lodex_path, lodex_libdir, builtin };

// One ':'-separated list of directories and where it came from.
struct PathPart {
  std::string_view dirs;
  PathSource source;
};

// The lists the search path is made of, in order: the caller's path alone
// when it gave one; otherwise LODEX_PATH, then LODEX_LIBDIR or, when that is
// not set, the built-in path. The texts stay the arguments'.
std::vector<PathPart> search_path_parts(const Environment& environment, const std::optional<std::string>& caller_path,
                                        const char* builtin_path);

// The name of a source as users know it: "LODEX_PATH", "LODEX_LIBDIR",
// "built-in", or "the caller's setting".
const char* path_source_name(PathSource source);

}  // namespace lodex::impl
