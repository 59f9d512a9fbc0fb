#include "base/lexical_path.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace lodex::impl {
namespace {

TEST(LexicalPathTest, OnePlainFormOfEachPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/lib/x86_64-linux-gnu/", "/usr/lib/x86_64-linux-gnu"},
      {"/usr//lib/./x86_64-linux-gnu//", "/usr/lib/x86_64-linux-gnu"},
      {"//usr/lib", "/usr/lib"},
      {"/", "/"},
      {"///", "/"},
      {"/./.", "/"},
      {"./latin.lx", "latin.lx"},
      {"a/./b/", "a/b"},
      {".", "."},
      {"./", "."},
      {"", ""},
      // ".." is left where it is: through a link it leads elsewhere.
      {"/a/link/../b/", "/a/link/../b"},
      {"../x", "../x"},
      {"/a/..", "/a/.."},
      // Names that only look like ".": kept.
      {"/a/.hidden/..b/...", "/a/.hidden/..b/..."},
  };
  for (const auto& [path, normal] : cases) {
    EXPECT_EQ(lexically_normal_path(path), normal) << path;
    EXPECT_EQ(is_lexically_normal(path), std::string(path) == normal) << path;
    EXPECT_TRUE(is_lexically_normal(normal)) << normal;
  }
}

}  // namespace
}  // namespace lodex::impl
