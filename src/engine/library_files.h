// The library file a linker picks for -lNAME: in each directory in order,
// libNAME.so before libNAME.a (only libNAME.a when linking statically), as
// GNU ld does; -l:FILE names the file itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lodex::impl {

// The path of the file, or none. is_file(directory index, entry name)
// tells whether the directory holds a regular file of that name. Each name
// looked for in a directory is handed to probed(directory index, entry
// name, whether it was found). A directory that is not searchable (it does
// not exist, or is one met before it under another path, as /lib and
// /usr/lib may be) holds none of the names: they are handed on as not found
// without a look.
template <typename IsFile, typename Probed>
std::optional<std::string> find_library_file(std::string_view name, const std::vector<std::string>& dirs,
                                             const std::vector<bool>& searchable, bool static_only, IsFile is_file,
                                             Probed probed) {
  std::string candidates[2];
  size_t count = 0;
  if (!name.empty() && name[0] == ':') {
    candidates[count++] = std::string(name.substr(1));
  } else {
    if (!static_only) candidates[count++] = "lib" + std::string(name) + ".so";
    candidates[count++] = "lib" + std::string(name) + ".a";
  }
  for (size_t dir = 0; dir < dirs.size(); ++dir) {
    for (size_t k = 0; k < count; ++k) {
      if (!searchable[dir]) {
        probed(dir, candidates[k], false);
        continue;
      }
      const bool found = is_file(dir, candidates[k]);
      probed(dir, candidates[k], found);
      if (found) return dirs[dir] + "/" + candidates[k];
    }
  }
  return std::nullopt;
}

}  // namespace lodex::impl
