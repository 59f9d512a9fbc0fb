/*
 * Compares whole lists, so a directory that is missing, added or out of order fails the test. The
 * three cases take the three branches of linker_default_dirs.
 */
#include "engine/linker_dirs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lodex::impl {
namespace {

// The lists are those `LD --verbose | grep SEARCH_DIR` prints on Debian 12
// (without the "=" that puts each under the sysroot).
TEST(LinkerDirsTest, AreThoseOfDebiansLinkers) {
  EXPECT_EQ(linker_default_dirs("x86_64-linux-gnu"),
            (std::vector<std::string>{"/usr/local/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu",
                                      "/usr/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu64", "/usr/local/lib64",
                                      "/lib64", "/usr/lib64", "/usr/local/lib", "/lib", "/usr/lib",
                                      "/usr/x86_64-linux-gnu/lib64", "/usr/x86_64-linux-gnu/lib"}));
  // Seven directories: the twelve above, with the triplet exchanged, less the five that end in 64.
  EXPECT_EQ(linker_default_dirs("aarch64-linux-gnu"),
            (std::vector<std::string>{"/usr/local/lib/aarch64-linux-gnu", "/lib/aarch64-linux-gnu",
                                      "/usr/lib/aarch64-linux-gnu", "/usr/local/lib", "/lib", "/usr/lib",
                                      "/usr/aarch64-linux-gnu/lib"}));
  // An empty triplet must not be joined into paths, which would give "/usr/local/lib/" beside
  // "/usr/local/lib".
  EXPECT_EQ(linker_default_dirs(""), (std::vector<std::string>{"/usr/local/lib", "/lib", "/usr/lib"}));
}

}  // namespace
}  // namespace lodex::impl
