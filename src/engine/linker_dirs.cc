#include "engine/linker_dirs.h"

namespace lodex::impl {

std::vector<std::string> linker_default_dirs(std::string_view triplet) {
  if (triplet.empty()) return {"/usr/local/lib", "/lib", "/usr/lib"};
  const std::string t(triplet);
  // Debian's x86-64 linker also has the 64-bit directories of other
  // distributions, between the multiarch and the plain ones.
  if (triplet == "x86_64-linux-gnu")
    return {"/usr/local/lib/" + t, "/lib/" + t,       "/usr/lib/" + t,        "/usr/lib/" + t + "64",
            "/usr/local/lib64",    "/lib64",          "/usr/lib64",           "/usr/local/lib",
            "/lib",                "/usr/lib",        "/usr/" + t + "/lib64", "/usr/" + t + "/lib"};
  return {"/usr/local/lib/" + t, "/lib/" + t, "/usr/lib/" + t, "/usr/local/lib", "/lib", "/usr/lib", "/usr/" + t + "/lib"};
}

}  // namespace lodex::impl
