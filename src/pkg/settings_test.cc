/*
 * Checks the process-wide settings through their public functions: how a search path is split and
 * appended, how global variables are stored and refused, and which values the switches start with.
 * The tests work directly on shared globals such as search_dirs and the diagnostic switches, so
 * each relies on starting from the defaults. Messages are compared word for word through a
 * captured stream.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/diagnostics.h"
#include "pkg/pkg.h"
#include "test_support/engine_fixture.h"

namespace {

using SettingsTest = EngineTest;

TEST_F(SettingsTest, AddSearchDirsKeepsEmptyComponents) {
  struct Case {
    const char* path;
    std::vector<std::string> dirs;
  };
  // Each delimiter separates two components, even empty ones, so ":" yields two empty directories.
  // Only the empty path yields none.
  const Case cases[] = {
      {"/a:/b", {"/a", "/b"}},
      {"/a::/b", {"/a", "", "/b"}},
      {":/a", {"", "/a"}},
      {"/a:", {"/a", ""}},
      {":", {"", ""}},
      {"", {}},
      {"/only", {"/only"}},
  };
  for (const Case& c : cases) {
    // add_search_dirs() appends, so without this each case would also see the directories of the
    // one before.
    search_dirs.clear();
    add_search_dirs(c.path, ":");
    EXPECT_EQ(search_dirs, c.dirs) << "path '" << c.path << "'";
  }
}

TEST_F(SettingsTest, AddSearchDirsAppendsAfterEarlierDirectories) {
  add_search_dirs("/first", ":");
  add_search_dirs("/second:/third", ":");
  EXPECT_EQ(search_dirs, (std::vector<std::string>{"/first", "/second", "/third"}));
}

TEST_F(SettingsTest, AddSearchDirsTracesEveryComponentUnderOneName) {
  want_debug_spew = 1;
  CapturedStream err;
  add_search_dirs("/a::/b", ":");
  EXPECT_EQ(err.text(),
            "Adding directory '/a' from LODEX_PATH\n"
            "Adding directory '' from LODEX_PATH\n"
            "Adding directory '/b' from LODEX_PATH\n");

  CapturedStream empty;
  add_search_dirs("", ":");
  EXPECT_EQ(empty.text(), "");
}

TEST_F(SettingsTest, GlobalVariablesAreCopiesAndCaseSensitive) {
  std::string name = "prefix";
  std::string value = "/opt";
  define_global_variable(name.c_str(), value.c_str());
  // Overwriting both source strings shows that the table holds its own text and not the callers'
  // pointers.
  name = "changed";
  value = "changed";
  EXPECT_STREQ(lookup_global_variable("prefix"), "/opt");
  EXPECT_EQ(lookup_global_variable("Prefix"), nullptr);
  define_global_variable("Prefix", "/other");
  EXPECT_STREQ(lookup_global_variable("Prefix"), "/other");
}

TEST_F(SettingsTest, SecondGlobalDefinitionEndsTheRunSilentlyUnlessErrorsShown) {
  define_global_variable("x", "1");
  {
    CapturedStream err;
    EXPECT_LODEX_EXIT(define_global_variable("x", "2"), 1);
    EXPECT_EQ(err.text(), "");
  }
  // The same failure is repeated with error output on: the exit code stays 1 and only the message
  // is new.
  want_verbose_errors = 1;
  CapturedStream err;
  EXPECT_LODEX_EXIT(define_global_variable("x", "3"), 1);
  EXPECT_EQ(err.text(), "Variable 'x' defined twice globally\n");
  // Neither refused definition, "2" or "3", replaced the first value.
  EXPECT_STREQ(lookup_global_variable("x"), "1");
}

TEST_F(SettingsTest, SwitchesStartWithOnlyRequiresRead) {
  EXPECT_EQ(ignore_requires, 0);
  EXPECT_EQ(ignore_private_libs, 1);
  EXPECT_EQ(ignore_requires_private, 1);
  EXPECT_EQ(disable_uninstalled, 0);
}

}  // namespace
