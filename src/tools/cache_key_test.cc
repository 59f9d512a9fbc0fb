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

std::string key_of(std::vector<const char*> argv, Variables env, const char* cwd = "/w", const char* id = "id",
                   const KeyCredentials& credentials = KeyCredentials()) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<const char*> envp;
  for (const std::string& entry : entries) envp.push_back(entry.c_str());
  envp.push_back(nullptr);
  const char* values[kKeyEnvironmentCount];
  key_environment_values(envp.data(), values);
  return run_key(id, credentials, cwd, static_cast<int>(argv.size()), argv.data(), values);
}

// Each variable's value is the one getenv gives: the first of its name,
// and none for a name that only begins as one.
TEST(CacheKeyTest, FindsVariablesAsGetenvDoes) {
  const char* envp[] = {"LODEX_PATHS=/no", "LODEX_PATH=/first", "CHARSET", "LODEX_PATH=/second",
                        "C_INCLUDE_PATH=", "X_LODEX_LIBDIR=/no", nullptr};
  const char* values[kKeyEnvironmentCount];
  key_environment_values(envp, values);
  for (size_t i = 0; i < kKeyEnvironmentCount; ++i) {
    const std::string name = kKeyEnvironment[i];
    const char* expected = name == "LODEX_PATH" ? "/first" : name == "C_INCLUDE_PATH" ? "" : nullptr;
    if (expected == nullptr)
      EXPECT_EQ(values[i], nullptr) << name;
    else
      EXPECT_STREQ(values[i], expected) << name;
  }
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
      key_of({"lodex", "--cflags", "a"}, {{"LD_LIBRARY_PATH", "/opt/glib/lib"}}),
      key_of({"lodex", "--cflags", "a"}, {{"LD_PRELOAD", "/opt/glib/lib/libglib-2.0.so.0"}}),
      key_of({"lodex", "--cflags", "a"}, {}, "/other"),
      key_of({"lodex", "--cflags", "a"}, {}, "/w", "another build"),
  };
  std::set<std::string> seen{base};
  for (const std::string& other : others) EXPECT_TRUE(seen.insert(other).second);
  EXPECT_EQ(key_of({"lodex", "--cflags", "a"}, {{"UNRELATED", "1"}}), base);
}

// What a run may read is part of the key: a file another group may read,
// or one root without the capability to read any file may not, is there
// for one run and not for another.
TEST(CacheKeyTest, TellsApartTheCredentialsFilesAreReadWith) {
  const auto with = [](const KeyCredentials& credentials) {
    return key_of({"lodex", "--cflags", "a"}, {}, "/w", "id", credentials);
  };
  KeyCredentials base;
  base.user = 1000;
  base.group = 1000;
  base.group_count = 2;
  base.groups[0] = 27;
  base.groups[1] = 100;
  std::vector<KeyCredentials> others(6, base);
  others[0].user = 0;
  others[1].group = 27;
  others[2].group_count = 1;  // no longer in group 100
  others[3].groups[1] = 101;
  others[4].group_count = 3;
  others[4].groups[2] = 1000;
  others[5].capabilities[0] = 1u << CAP_DAC_READ_SEARCH;
  std::set<std::string> seen{with(base)};
  for (const KeyCredentials& other : others) EXPECT_TRUE(seen.insert(with(other)).second);
  // Groups beyond the count are not the process's.
  KeyCredentials same = base;
  same.groups[2] = 5;
  EXPECT_EQ(with(same), with(base));
}

// A list of libraries to preload is the names the dynamic loader takes from
// it: one list written two ways (valgrind hands a program it runs its own
// with an empty name added) is one key; other names or another order are
// another.
TEST(CacheKeyTest, ReadsThePreloadListAsTheLoaderDoes) {
  ASSERT_STREQ(kKeyEnvironment[kKeyPreload], "LD_PRELOAD");
  const auto with = [](const char* list) { return key_of({"lodex", "--libs", "a"}, {{"LD_PRELOAD", list}}); };
  for (const char* same : {"/v/core.so:", ":/v/core.so", " /v/core.so ", "/v/core.so::"})
    EXPECT_EQ(with(same), with("/v/core.so")) << same;
  EXPECT_EQ(with("/v/core.so /x.so"), with("/v/core.so:/x.so"));
  EXPECT_NE(with("/x.so:/v/core.so"), with("/v/core.so:/x.so"));
  EXPECT_NE(with("/v/core.so:/x.so"), with("/v/core.so"));
  EXPECT_NE(with("/v/core.so"), with("/v/core.s"));
  EXPECT_NE(with(""), key_of({"lodex", "--libs", "a"}, {}));
}

}  // namespace
}  // namespace lodex::impl
