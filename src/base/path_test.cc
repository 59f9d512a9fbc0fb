/*
 * Checks path_get_dirname on repeated, leading and trailing slashes and on a bare name, printing
 * the path whose case fails.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace lodex::impl {
namespace {

TEST(PathTest, DirnameAsGLibGivesIt) {
  const struct {
    const char* path;
    const char* dir;
  } cases[] = {
      {"/x.lx", "/"}, {"//x.lx", "/"}, {"a//b/x.lx", "a//b"}, {"x.lx", "."}, {"/a/b/", "/a/b"}, {"a/", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_get_dirname(c.path), c.dir) << c.path;
}

}  // namespace
}  // namespace lodex::impl
