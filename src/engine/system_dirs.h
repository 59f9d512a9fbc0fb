// The system directories that verification takes out of flags: the
// compiler and the linker search them anyway.
#pragma once

#include <string>
#include <vector>

namespace lodex::impl {

struct SystemDirs {
  std::vector<std::string> include;  // -I flags naming these go
  std::vector<std::string> library;  // -L flags naming these go
  bool allow_cflags = false;         // keep the -I flags all the same
  bool allow_libs = false;           // keep the -L flags all the same
};

}  // namespace lodex::impl
