#include "cache_key.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/environment.h"

namespace lodex::impl {
namespace {

// Every variable a run reads is part of the key.
TEST(CacheKeyTest, HoldsEveryVariableARunReads) {
  std::set<std::string> in_key(kKeyEnvironment, kKeyEnvironment + kKeyEnvironmentCount);
  Environment().for_each([&](const char* name, const std::optional<std::string>&) {
    EXPECT_EQ(in_key.count(name), 1u) << name;
  });
}

using Variables = std::map<std::string, std::string>;

const char* lookup_in(const char* name, void* context) {
  const Variables& variables = *static_cast<const Variables*>(context);
  const auto found = variables.find(name);
  return found == variables.end() ? nullptr : found->second.c_str();
}

std::string key_of(std::vector<const char*> argv, Variables env, const char* cwd = "/w", const char* id = "id") {
  return run_key(id, cwd, static_cast<int>(argv.size()), argv.data(), lookup_in, &env);
}

TEST(CacheKeyTest, TellsApartWhatCanChangeAnAnswer) {
  const std::string base = key_of({"lodex", "--cflags", "a"}, {});
  const std::string others[] = {
      key_of({"lodex", "--cflags a"}, {}),
      key_of({"lodex", "--cflags", "a", ""}, {}),
      key_of({"aarch64-linux-gnu-lodex", "--cflags", "a"}, {}),
      key_of({"lodex", "--cflags", "a"}, {{"LODEX_PATH", ""}}),
      key_of({"lodex", "--cflags", "a"}, {{"LODEX_PATH", "/x"}}),
      key_of({"lodex", "--cflags", "a"}, {{"CHARSET", "UTF-8"}}),
      key_of({"lodex", "--cflags", "a"}, {}, "/other"),
      key_of({"lodex", "--cflags", "a"}, {}, "/w", "another build"),
  };
  std::set<std::string> seen{base};
  for (const std::string& other : others) EXPECT_TRUE(seen.insert(other).second);
  EXPECT_EQ(key_of({"lodex", "--cflags", "a"}, {{"UNRELATED", "1"}}), base);
}

}  // namespace
}  // namespace lodex::impl
