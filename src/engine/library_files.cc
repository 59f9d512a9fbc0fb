/*
 * Takes the mode from stat_path; a failed call counts as not regular.
 */
#include "engine/library_files.h"

#include <sys/stat.h>

namespace lodex::impl {

bool is_regular_file(const Io& io, const std::string& path) {
  struct stat info;
  return stat_path(io, path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace lodex::impl
