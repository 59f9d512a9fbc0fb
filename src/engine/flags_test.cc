#include <gtest/gtest.h>

#include "test_support/package_tree.h"
#include "engine/engine.h"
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

class FlagsTest : public PackageTreeTest {
 protected:
  // The worked example: b's directory first, a's second, c's third; a
  // requires c.
  FlagsTest() {
    add_package("first", "b", "Cflags: -DB -I/b/inc\nLibs: -L/b/lib -lb\n");
    add_package("second", "a", "Requires: c\nCflags: -DA -I/a/inc\nLibs: -L/a/lib -la\n");
    add_package("third", "c", "Cflags: -DC -I/c/inc\nLibs: -L/c/lib -lc\n");
  }
  std::string flags(std::vector<const char*> names, uint8_t types) {
    std::vector<Package*> packages;
    for (const char* name : names) packages.push_back(get(name));
    return packages_get_flags(engine(), packages, types);
  }
};

TEST_F(FlagsTest, WorkedExample) {
  init({"first", "second", "third"});
  struct Case {
    uint8_t types;
    const char* text;
  };
  const Case cases[] = {
      {FLAGS_CFLAGS, "-DA -DC -DB -I/b/inc -I/a/inc -I/c/inc "},
      {FLAGS_LIBS, "-L/b/lib -L/a/lib -L/c/lib -la -lc -lb "},
      {FLAGS_CFLAGS | FLAGS_LIBS,
       "-DA -DC -DB -I/b/inc -I/a/inc -I/c/inc -L/b/lib -L/a/lib -L/c/lib -la -lc -lb "},
      {FLAG_LIB, "-la -lc -lb "},
      {FLAG_LIB_DIR, "-L/b/lib -L/a/lib -L/c/lib "},
      {FLAG_CFLAGS_OTHER, "-DA -DC -DB "},
      {FLAG_INCLUDE_DIR, "-I/b/inc -I/a/inc -I/c/inc "},
      {FLAG_LIBS_OTHER, ""},
      {0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(flags({"a", "b"}, c.types), c.text) << int(c.types);
}

TEST_F(FlagsTest, SysrootGoesIntoDirectoryFlags) {
  add_package("third", "bare", "Cflags: -I -idirafter /x\nLibs: -L -lbare\n");
  init({"first", "second", "third"});
  engine().sysroot = "/sr";
  EXPECT_EQ(flags({"a", "b"}, FLAGS_CFLAGS), "-DA -DC -DB -I/sr/b/inc -I/sr/a/inc -I/sr/c/inc ");
  EXPECT_EQ(flags({"a", "b"}, FLAGS_LIBS), "-L/sr/b/lib -L/sr/a/lib -L/sr/c/lib -la -lc -lb ");
  EXPECT_EQ(flags({"bare"}, FLAGS_CFLAGS | FLAGS_LIBS), "-idirafter /x -I/sr -L/sr -lbare ");
}

TEST_F(FlagsTest, LastOccurrenceOfAPackageStays) {
  add_package("first", "b2", "Requires: c\nLibs: -lb2\n");
  init({"first", "second", "third"});
  EXPECT_EQ(flags({"a", "b2"}, FLAG_LIB), "-la -lb2 -lc ");
  EXPECT_EQ(flags({"a", "c"}, FLAG_LIB), "-la -lc ");
  EXPECT_EQ(flags({"c", "a"}, FLAG_LIB), "-la -lc ");
  EXPECT_EQ(flags({"a", "a"}, FLAG_LIB), "-la -lc ");
}

TEST_F(FlagsTest, OnlyNeighbouringRepeatsGo) {
  add_package("x", "m1", "Libs: -la -lm\n");
  add_package("x", "m2", "Libs: -lm -lb\n");
  add_package("x", "n1", "Libs: -lm -la\n");
  add_package("x", "n2", "Libs: -lm\n");
  add_package("x", "t1", "Libs: -lm\n");
  add_package("x", "t2", "Cflags: -lm\n");
  init({"x"});
  EXPECT_EQ(flags({"m1", "m2"}, FLAG_LIB), "-la -lm -lb ");
  EXPECT_EQ(flags({"n1", "n2"}, FLAG_LIB), "-lm -la -lm ");
  // Same text, other type: not a repeat.
  EXPECT_EQ(flags({"t1", "t2"}, FLAG_LIB | FLAG_CFLAGS_OTHER), "-lm -lm ");
}

TEST_F(FlagsTest, PrivateRequirementsFeedLinkerFlagsOnlyWhenStatic) {
  add_package("x", "dep", "Cflags: -DDEP\nLibs: -ldep\nLibs.private: -lhidden\n");
  add_package("x", "app", "Requires.private: dep\nLibs: -lapp\nLibs.private: -lapppriv\n");
  enable_requires_private(engine());
  init({"x"});
  EXPECT_EQ(flags({"app"}, FLAG_CFLAGS_OTHER | FLAG_LIB), "-DDEP -lapp ");

  start();
  enable_requires_private(engine());
  enable_private_libs(engine());
  init({"x"});
  EXPECT_EQ(flags({"app"}, FLAG_CFLAGS_OTHER | FLAG_LIB), "-DDEP -lapp -lapppriv -ldep -lhidden ");
}

TEST_F(FlagsTest, SortKeepsClosureOrderWithinADirectoryAndVirtualFirst) {
  add_package("x", "p", "Requires: q, lodex\nCflags: -I/p\n");
  add_package("x", "q", "Cflags: -I/q\n");
  init({"x"});
  EXPECT_EQ(flags({"q", "p"}, FLAG_INCLUDE_DIR), "-I/p -I/q ");
}

TEST_F(FlagsTest, CyclesGiveEachPackageOnce) {
  add_package("x", "s", "Requires: s\nLibs: -ls\n");
  add_package("x", "u", "Requires: v\nLibs: -lu\n");
  add_package("x", "v", "Requires: u\nLibs: -lv\n");
  init({"x"});
  EXPECT_EQ(flags({"s"}, FLAG_LIB), "-ls ");
  // u v, then v u: the last occurrences stay.
  EXPECT_EQ(flags({"u", "v"}, FLAG_LIB), "-lv -lu ");
}

TEST_F(FlagsTest, EmptyRequestGivesEmptyText) {
  init({"first"});
  EXPECT_EQ(packages_get_flags(engine(), {}, FLAGS_CFLAGS | FLAGS_LIBS), "");
}

TEST_F(FlagsTest, TraceOfTheClosure) {
  add_package("first", "b2", "Requires: c\nLibs: -lb2 -lb2\n");
  init({"first", "second", "third"});
  std::vector<Package*> packages{get("a"), get("b2")};
  diagnostics().want_debug_spew = true;
  clear_output();
  packages_get_flags(engine(), packages, FLAG_LIB_DIR | FLAG_LIB);
  EXPECT_EQ(err(),
            "  pre-remove: a c b2 c\n"
            "Removing duplicate package c\n"
            " post-remove: a b2 c\n"
            " original: a b2 c\n"
            "   sorted: b2 a c\n"
            "adding LIBS_L string \"-L/a/lib -L/c/lib \"\n"
            "  pre-remove: a c b2 c\n"
            "Removing duplicate package c\n"
            " post-remove: a b2 c\n"
            " removing duplicate \"-lb2\"\n"
            "adding LIBS_OTHER | LIBS_l string \"-la -lb2 -lc \"\n"
            "returning flags string \"-L/a/lib -L/c/lib -la -lb2 -lc \"\n");
}

}  // namespace
}  // namespace lodex::impl
