/*
 * Checks how text from a package file is trimmed and how variable references in it are replaced.
 * The first test calls trim_view directly; the substitution tests go through sub(), which runs
 * trim_and_sub against the variables that the fixture's constructor puts into the engine's package
 * builder. Tests that define more variables or change the diagnostics do so on that same engine,
 * which every test gets anew.
 */
#include "reader/value.h"

#include <gtest/gtest.h>

#include "reader/file_reader.h"
#include "test_support/engine_fixture.h"
#include "reader/read_context.h"
#include "engine/settings.h"

namespace lodex::impl {
namespace {

using ValueTest = EngineTest;

TEST_F(ValueTest, TrimRemovesOnlyOuterBlanks) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\ta\t\tb\r\n", "a\t\tb"},
      {"x", "x"},
      // Bytes above 0x7f are never blanks, nor is NUL-free text trimmed inside.
      {"\xa0x\xa0", "\xa0x\xa0"},
      {"\x85 y \x85", "\x85 y \x85"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_view(c.in), c.out) << "'" << c.in << "'";
}

class SubstitutionTest : public EngineTest {
 protected:
  SubstitutionTest() {
    // ${lxfiledir} expands to the directory given to reset(), not to that of the /x/p.lx path in
    // sub(), so "${lxfiledir}/inc" gives "/a/b/inc".
    PackageBuilder& package = engine().reader.buffers.package;
    package.reset("/a/b");
    package.add_variable("prefix", "/usr");
    package.add_variable("a", "A");
    package.add_variable("b", "B");
    package.add_variable("empty", "");
    package.add_variable("refs", "${prefix}$$");
    package.add_variable("a${b", "weird");
  }
  std::string sub(const std::string& value) {
    ReadContext file{engine().reader, "/x/p.lx", {}};
    TextBuffer scratch;
    return std::string(trim_and_sub(file, value, scratch));
  }
};

TEST_F(SubstitutionTest, ExpandsReferencesAndDollars) {
  struct Case {
    std::string in, out;
  };
  // Dollars pair up from the left, so "$$$" gives one for the pair and keeps the last. A name runs
  // to the first closing brace: "${a${b}}" looks up "a${b" and leaves a "}" behind. Without a
  // closing brace it runs to the end of the text.
  const Case cases[] = {
      {"   ", ""},
      {"  a  b ", "a  b"},
      {"$$", "$"},
      {"$$$$", "$$"},
      {"$${prefix}", "${prefix}"},
      {"$", "$"},
      {"a$", "a$"},
      {"$x$ $", "$x$ $"},
      {"${prefix}/lib", "/usr/lib"},
      {"${a}${b}", "AB"},
      {"[${empty}]", "[]"},
      {"${a${b}}", "weird}"},
      {"x${prefix", "x/usr"},
      {"${refs}", "${prefix}$$"},
      {"${lxfiledir}/inc", "/a/b/inc"},
      {"$$$", "$$"},
      {"\xc3\xa9${a}\xff", "\xc3\xa9" "A\xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(sub(c.in), c.out) << "'" << c.in << "'";
}

TEST_F(SubstitutionTest, GlobalsWinOverPackageVariables) {
  define_global_variable(engine(), "prefix", "/global");
  define_global_variable(engine(), "g", "${a}");
  // The value of g goes in as it stands: its ${a} stays, although a is defined.
  EXPECT_EQ(sub("${prefix}:${g}"), "/global:${a}");
}

TEST_F(SubstitutionTest, UndefinedVariableEndsTheRun) {
  struct Case {
    std::string in, name;
  };
  const Case cases[] = {
      {"${nope}", "nope"},
      {"${}", ""},
      {"x${nope", "nope"},
      {"${", ""},
      {"${a}${my-var}", "my-var"},
  };
  // Without this the run still ends with status 1 but writes no message, as the next test shows.
  diagnostics().want_verbose_errors = true;
  for (const Case& c : cases) {
    // The cases share one output, and err() is compared whole.
    clear_output();
    EXPECT_RUN_ENDS(sub(c.in), 1);
    EXPECT_EQ(err(), "Variable '" + c.name + "' not defined in '/x/p.lx'\n") << c.in;
  }
}

TEST_F(SubstitutionTest, UndefinedVariableEndsTheRunSilently) {
  EXPECT_RUN_ENDS(sub("${nope}"), 1);
  EXPECT_EQ(err(), "");
}

TEST_F(SubstitutionTest, EmptyNameDefinedByFileExpands) {
  // An empty name is looked up like others and fails only while undefined.
  engine().reader.buffers.package.add_variable("", "E");
  EXPECT_EQ(sub("${}"), "E");
}

}  // namespace
}  // namespace lodex::impl
