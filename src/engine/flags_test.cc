/*
 * Checks the flags text built over requested packages and their requirements: the order of its
 * sections, the order of packages within them, and which repeats go. The tests write small package
 * files into named directories, pass some of those to init as the search path, and compare the
 * text with a literal. Loading switches are set before init, while the sysroot and the trace, read
 * as the text is built, are set after it. One test makes its flags by hand instead, from random
 * words. Each flag in a text is followed by a blank, the last one too, so the expected strings end
 * in one.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_support/package_tree.h"
#include "engine/engine.h"
#include "engine/answer_model.h"
#include "engine/flags.h"
#include "engine/lookup.h"
#include "engine/settings.h"
#include "engine/variables.h"
#include "engine/verify.h"
#include "engine/version.h"
#include "engine/walk.h"
#include "engine/listing.h"
#include "reader/shell_words.h"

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
  // Looks the names up in the order given and keeps repeats, since both the order and the repeats
  // of a request bear on the text.
  std::string flags(std::vector<const char*> names, uint8_t types) {
    std::vector<Package*> packages;
    for (const char* name : names) packages.push_back(get(name));
    return packages_get_flags(engine(), packages, types);
  }
};

// The closure of a and b is a c b. The -D and -l flags keep that order, while the -I and -L flags
// are sorted by search directory, which gives b a c.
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
  // The types are printed as an int because a uint8_t would be streamed as a character.
  for (const Case& c : cases) EXPECT_EQ(flags({"a", "b"}, c.types), c.text) << int(c.types);
}

TEST_F(FlagsTest, SysrootGoesIntoDirectoryFlags) {
  add_package("third", "bare", "Cflags: -I -idirafter /x\nLibs: -L -lbare\n");
  init({"first", "second", "third"});
  engine().sysroot = "/sr";
  EXPECT_EQ(flags({"a", "b"}, FLAGS_CFLAGS), "-DA -DC -DB -I/sr/b/inc -I/sr/a/inc -I/sr/c/inc ");
  EXPECT_EQ(flags({"a", "b"}, FLAGS_LIBS), "-L/sr/b/lib -L/sr/a/lib -L/sr/c/lib -la -lc -lb ");
  // A bare -I is two bytes long, so the sysroot lands at its end. The -idirafter flag is not of
  // the directory type: it stays unchanged and comes in the earlier section.
  EXPECT_EQ(flags({"bare"}, FLAGS_CFLAGS | FLAGS_LIBS), "-idirafter /x -I/sr -L/sr -lbare ");
}

// The three routines that copy a flag's words: escaped for a shell as a
// field stores them (append_escaped_for_shell), printed in the flags text
// (append_flag_text) and handed out as argv words (flag_words). For any
// words, the words handed out are the words stored, the sysroot after a
// directory flag's "-I" or "-L", and they are what a shell reads in the
// printed text; the room counted for a flag is what it takes.
TEST_F(FlagsTest, StoredPrintedAndHandedOutWordsAgree) {
  init({"first"});
  // The fixed seed gives the same words on every run, so a failing round can be repeated.
  std::mt19937 random(27);
  const std::string bytes = std::string("-IL/ab \t\"'$#\\;|&*?[]{}~=") + "\x01\n\x1f\x7f\x80\xc3\xa9\xff";
  // The length runs from 0 to max - 1, so a word may be empty.
  auto word = [&](size_t max) {
    std::string text;
    const size_t length = random() % max;
    for (size_t i = 0; i < length; ++i) text += bytes[random() % bytes.size()];
    return text;
  };
  const uint8_t types[] = {FLAG_LIB, FLAG_LIB_DIR, FLAG_LIBS_OTHER, FLAG_INCLUDE_DIR, FLAG_CFLAGS_OTHER};
  for (int round = 0; round < 20000; ++round) {
    const uint8_t type = types[random() % 5];
    const char* prefix = type == FLAG_LIB_DIR ? "-L" : type == FLAG_INCLUDE_DIR ? "-I" : type == FLAG_LIB ? "-l" : "";
    std::vector<std::string> words = {prefix + word(12)};
    // Only the types without a prefix can get here with an empty word.
    if (words[0].empty()) words[0] = "-x";
    if (random() % 4 == 0) words.push_back(word(8) + "w");  // a flag of two words
    std::string stored;
    for (const std::string& w : words) {
      if (!stored.empty()) stored += ' ';
      append_escaped_for_shell(stored, w);
    }
    // The flag points into stored, which must stay unchanged for the rest of the round.
    const Flag flag{stored.c_str(), static_cast<uint32_t>(stored.size()), type};
    const bool with_sysroot = random() % 2 == 0;
    engine().sysroot = with_sysroot ? std::optional<std::string>("/s r$") : std::nullopt;

    std::vector<std::string> expected = words;
    // Only the first word starts with the two-byte prefix, so a second word never gets the
    // sysroot.
    if (with_sysroot && takes_sysroot(flag)) expected[0].insert(2, "/s r$");
    ASSERT_EQ(flag_words(flag, engine().sysroot), expected) << stored;

    std::string printed;
    append_flag_text(engine(), flag, printed);
    // The room includes the blank after a flag, which append_flag_text leaves to its caller: "-lb"
    // prints 3 bytes and has room 4.
    ASSERT_EQ(printed.size() + 1, text_room(flag, engine().sysroot ? engine().sysroot->size() : 0)) << stored;
    // A shell reads the words back (the sysroot, printed as it is, aside;
    // an escaped line feed would be a continued line to it).
    if (with_sysroot || stored.find('\n') != std::string::npos) continue;
    std::vector<std::string_view> read;
    std::vector<std::string> storage;
    std::string error;
    ASSERT_TRUE(split_shell_words(printed, read, storage, error)) << printed << ": " << error;
    ASSERT_EQ(std::vector<std::string>(read.begin(), read.end()), words) << printed;
  }
}

// A requirement has to follow every package that needs it. For a and b2 the walk gives a c b2 c,
// and dropping the first c leaves a b2 c.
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
  // The lists join as -la -lm -lm -lb, where the two -lm touch. In the next case -la stands
  // between them, so both stay.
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
  // Compile flags follow private requirements in either mode, so -DDEP appears although -ldep does
  // not.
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
  // Both packages share a directory, so the stable sort keeps the closure order: q p q is thinned
  // to p q, whatever the request named first.
  EXPECT_EQ(flags({"q", "p"}, FLAG_INCLUDE_DIR), "-I/p -I/q ");
}

// The walk must end although a package requires itself or one that leads back to it.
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
  // Turned on after the lookups, so that the trace holds only the work of assembling the flags.
  diagnostics().want_debug_spew = true;
  clear_output();
  packages_get_flags(engine(), packages, FLAG_LIB_DIR | FLAG_LIB);
  // While tracing, each section walks the closure afresh, hence the two pre-remove lines. Only the
  // -L section sorts: b2 moves ahead of a because its directory comes first, but it has no -L flag
  // to show.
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
