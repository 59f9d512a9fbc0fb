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

  // Appends what tells these directories from any others: verification
  // leaves other flags out for other system directories.
  void append_key(std::string& key) const {
    key += allow_cflags ? 'C' : 'c';
    key += allow_libs ? 'B' : 'b';
    for (const auto* list : {&include, &library}) {
      for (const std::string& dir : *list) key.append(dir).push_back('\0');
      key.push_back('\0');
    }
  }
};
// A member added above must go into append_key().
static_assert(sizeof(SystemDirs) == 2 * sizeof(std::vector<std::string>) + sizeof(void*),
              "append_key() must hold every member");

}  // namespace lodex::impl
