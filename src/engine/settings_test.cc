/*
 * Checks how run settings land in the engine's state: search directories split and appended in
 * order, global variables copied and defined once, and the loading switches at their starting
 * values. The tests act on the fixture's engine through thin wrappers and read back what it holds.
 * The longest one changes a single setting at a time and wants reuse_key() to differ from an
 * unchanged engine's, which relies on start() giving a new engine before each change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "test_support/engine_fixture.h"
#include "engine/flags.h"
#include "engine/lookup.h"
#include "engine/settings.h"
#include "engine/variables.h"
#include "engine/verify.h"
#include "engine/version.h"
#include "engine/walk.h"
#include "engine/listing.h"

namespace lodex::impl {
namespace {

class SettingsTest : public EngineTest {
 protected:
  void add(const char* path) { add_search_dirs(engine(), path, ':'); }
  void define(const char* name, const char* value) { define_global_variable(engine(), name, value); }
  const char* global(const char* name) { return engine().globals.lookup(name); }
};

TEST_F(SettingsTest, AddSearchDirsKeepsEmptyComponents) {
  struct Case {
    const char* path;
    std::vector<std::string> dirs;
  };
  // A path with n delimiters gives n + 1 components, empty ones included: "/a::/b" has two and
  // gives three, ":" has one and gives two empty ones. The empty path is the exception and gives
  // none.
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
    // add() appends, so without this the second case would still hold /a and /b from the first.
    engine().search_dirs.clear();
    add(c.path);
    EXPECT_EQ(engine().search_dirs, c.dirs) << "path '" << c.path << "'";
  }
}

TEST_F(SettingsTest, AddSearchDirsAppendsAfterEarlierDirectories) {
  add("/first");
  add("/second:/third");
  EXPECT_EQ(engine().search_dirs, (std::vector<std::string>{"/first", "/second", "/third"}));
}

TEST_F(SettingsTest, AddSearchDirsTracesEveryComponentUnderOneName) {
  diagnostics().want_debug_spew = true;
  clear_output();
  add("/a::/b");
  // The text names LODEX_PATH even for a path handed in by a caller, as here.
  EXPECT_EQ(err(),
            "Adding directory '/a' from LODEX_PATH\n"
            "Adding directory '' from LODEX_PATH\n"
            "Adding directory '/b' from LODEX_PATH\n");

  clear_output();
  add("");
  EXPECT_EQ(err(), "");
}

TEST_F(SettingsTest, GlobalVariablesAreCopiesAndCaseSensitive) {
  std::string name = "prefix";
  std::string value = "/opt";
  define(name.c_str(), value.c_str());
  // Overwriting both strings after the call would show through if the globals kept pointers to
  // them.
  name = "changed";
  value = "changed";
  EXPECT_STREQ(global("prefix"), "/opt");
  EXPECT_EQ(global("Prefix"), nullptr);
  define("Prefix", "/other");
  EXPECT_STREQ(global("Prefix"), "/other");
}

TEST_F(SettingsTest, SecondGlobalDefinitionEndsTheRunSilentlyUnlessErrorsShown) {
  define("x", "1");
  {
    clear_output();
    EXPECT_RUN_ENDS(define("x", "2"), 1);
    EXPECT_EQ(err(), "");
  }
  diagnostics().want_verbose_errors = true;
  clear_output();
  EXPECT_RUN_ENDS(define("x", "3"), 1);
  EXPECT_EQ(err(), "Variable 'x' defined twice globally\n");
  // Neither failed attempt replaced the first value.
  EXPECT_STREQ(global("x"), "1");
}

TEST_F(SettingsTest, SwitchesStartWithOnlyRequiresRead) {
  // The switches are negative: false here means Requires is read, true means the private lines are
  // skipped.
  EXPECT_FALSE(engine().switches.ignore_requires);
  EXPECT_TRUE(engine().switches.ignore_private_libs);
  EXPECT_TRUE(engine().switches.ignore_requires_private);
  EXPECT_FALSE(engine().disable_uninstalled);
}

// Every setting that changes what a package set answers changes the key the
// client keeps the set under: a set read with one setting is never used for
// another.
TEST_F(SettingsTest, EverySettingOfAnAnswerIsInTheReuseKey) {
  const std::string plain = engine().reuse_key();
  const struct {
    const char* what;
    void (*change)(Engine&);
  } settings[] = {
      {"Requires not read", [](Engine& e) { e.switches.ignore_requires = true; }},
      {"Libs.private read", [](Engine& e) { e.switches.ignore_private_libs = false; }},
      {"Requires.private read", [](Engine& e) { e.switches.ignore_requires_private = false; }},
      {"no Cflags kept", [](Engine& e) { e.switches.keep.cflags = false; }},
      {"no Libs kept", [](Engine& e) { e.switches.keep.libs = false; }},
      {"no variables kept", [](Engine& e) { e.switches.keep.variables = false; }},
      {"no Description kept", [](Engine& e) { e.switches.keep.description = false; }},
      {"no licence and origin kept", [](Engine& e) { e.switches.keep.origin = false; }},
      {"uninstalled variants off", [](Engine& e) { e.disable_uninstalled = true; }},
      {"a search directory", [](Engine& e) { add_search_dir(e, "/a"); }},
      {"a global variable", [](Engine& e) { define_global_variable(e, "prefix", "/p"); }},
  };
  for (const auto& setting : settings) {
    start();
    setting.change(engine());
    EXPECT_NE(engine().reuse_key(), plain) << setting.what;
  }
  // The system directories verification drops flags of.
  for (int which = 0; which < 4; ++which) {
    // Each round moves one member away from its default. An untouched key is "cb" and a zero byte
    // ending each empty list; round 0 turns "cb" into "Cb", and round 2 puts "/inc" and its own
    // zero byte before the first list's end.
    SystemDirs dirs;
    dirs.allow_cflags = which == 0;
    dirs.allow_libs = which == 1;
    if (which == 2) dirs.include.push_back("/inc");
    if (which == 3) dirs.library.push_back("/lib");
    start();
    std::string before = engine().reuse_key();
    engine().use_system_dirs(dirs);
    std::string empty_key;
    SystemDirs().append_key(empty_key);
    std::string key;
    dirs.append_key(key);
    EXPECT_NE(key, empty_key) << which;
    EXPECT_NE(engine().reuse_key(), before) << which;
  }
  // Two search paths that concatenate alike stay apart.
  start();
  // Both paths run together as "/ab", so the key has to mark where each directory ends.
  add_search_dir(engine(), "/ab");
  const std::string one = engine().reuse_key();
  start();
  add_search_dir(engine(), "/a");
  add_search_dir(engine(), "b");
  EXPECT_NE(engine().reuse_key(), one);
}

}  // namespace
}  // namespace lodex::impl
