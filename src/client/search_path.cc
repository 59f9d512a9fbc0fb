/*
 * Splits the search path into lists of directories by source and names each source for messages
 * and answers.
 */
#include "client/search_path.h"

namespace lodex::impl {

std::vector<PathPart> search_path_parts(const Environment& environment, const std::optional<std::string>& caller_path,
                                        const char* builtin_path) {
  if (caller_path) return {{*caller_path, PathSource::caller}};
  std::vector<PathPart> parts;
  // LODEX_PATH adds to what follows, while LODEX_LIBDIR replaces the built-in list: with both set,
  // the result is those two parts and no built-in one.
  if (environment.path) parts.push_back({*environment.path, PathSource::lodex_path});
  if (environment.libdir)
    parts.push_back({*environment.libdir, PathSource::lodex_libdir});
  else
    parts.push_back({builtin_path, PathSource::builtin});
  return parts;
}

const char* path_source_name(PathSource source) {
  switch (source) {
    case PathSource::caller: return "the caller's setting";
    case PathSource::lodex_path: return "LODEX_PATH";
    case PathSource::lodex_libdir: return "LODEX_LIBDIR";
    case PathSource::builtin: return "built-in";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

}  // namespace lodex::impl
