// The depfile's text: each name escaped as make and ninja read it back, or
// the depfile refused with the name and the character.
#include "tools/inspect/inputs.h"

#include <gtest/gtest.h>

namespace {

using lodex::inspect::depfile;

// Every path appears twice: indented after a continuation in the rule, then as a target without
// prerequisites. With no paths, the target's line has no continuation.
TEST(DepfileTest, RuleAndEmptyRulesEachLineEnded) {
  std::string text, problem;
  ASSERT_TRUE(depfile("flags.mk", {"/a/p.lx", "/a"}, text, problem)) << problem;
  EXPECT_EQ(text, "flags.mk: \\\n  /a/p.lx \\\n  /a\n/a/p.lx:\n/a:\n");
  ASSERT_TRUE(depfile("flags.mk", {}, text, problem)) << problem;
  EXPECT_EQ(text, "flags.mk:\n");
}

// Each name is written as a path, so its escaped form must appear both in the rule and in the
// empty rule. Every '$' doubles by itself: the three in "/$x/$$y" become six.
TEST(DepfileTest, Escapes) {
  const struct {
    std::string name, written;
  } cases[] = {
      {"/a b/c", "/a\\ b/c"},      {"/a#b", "/a\\#b"},        {"/$x/$$y", "/$$x/$$$$y"},
      {"/a:b", "/a\\:b"},          {"/x\\y/z", "/x\\y/z"},    {"/x\\\\/z", "/x\\\\/z"},
      {"/é~)]{}@!+,-._", "/é~)]{}@!+,-._"}, {"./~a", "./~a"},
  };
  for (const auto& c : cases) {
    std::string text, problem;
    ASSERT_TRUE(depfile("t", {c.name}, text, problem)) << c.name << ": " << problem;
    EXPECT_EQ(text, "t: \\\n  " + c.written + "\n" + c.written + ":\n") << c.name;
  }
}

// A run of backslashes is judged by the character after it, so the two before '#' are refused for
// '#'. The literal after "\x1b" is split because the hex escape would otherwise take in the 'b'.
TEST(DepfileTest, RefusesWhatMakeOrNinjaReadsAsSomethingElse) {
  const struct {
    std::string name, what;
  } cases[] = {
      {"/a;b", "';'"},          {"/a|b", "'|'"},           {"/a=b", "'='"},
      {"/a%b", "'%'"},          {"/a(b", "'('"},           {"/a[b", "'['"},
      {"/a*b", "'*'"},          {"/a?b", "'?'"},           {"/a'b", "'''"},
      {"/a\"b", "'\"'"},        {"/a&b", "'&'"},           {"/a`b", "'`'"},
      {"/a\tb", "tab"},         {"/a\nb", "line end"},     {"/a\rb", "carriage return"},
      {"/a\x1b" "b", "byte 0x1b"}, {"/a\x7f", "byte 0x7f"}, {"/a\\", "'\\' at the end"},
      {"/a\\ b", "'\\' before ' '"}, {"/a\\\\#b", "'\\' before '#'"}, {"/a\\$", "'\\' before '$'"},
      {"~/a", "'~' at the start"}, {"/a:", "':' at the end"},
  };
  for (const auto& c : cases) {
    std::string text, problem;
    // The good path comes first, so the refusal must come from a later one.
    EXPECT_FALSE(depfile("t", {"/ok", c.name}, text, problem)) << c.name;
    EXPECT_EQ(problem, "cannot write '" + c.name + "' into a depfile: make and ninja do not both read back its " + c.what);
    // The same name is refused as a target too, which is escaped before any path.
    EXPECT_FALSE(depfile(c.name, {"/ok"}, text, problem)) << "target " << c.name;
  }
}

}  // namespace
