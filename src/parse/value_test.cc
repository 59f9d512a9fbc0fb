/*
 * Checks trimming and substitution with tables of inputs and expected texts; a failing row prints
 * its input. The substitution tests share a fixture that fills a package's variables before each
 * test, and a helper that fixes the path shown in messages. The undefined-variable tests expect
 * exit status 1 and compare the captured error text, once with verbose errors turned on and once
 * without turning them on.
 */
#include "parse/value.h"

#include <gtest/gtest.h>

#include "main/diagnostics.h"
#include "pkg/pkg.h"
#include "test_support/engine_fixture.h"

namespace {

using ValueTest = EngineTest;

TEST_F(ValueTest, TrimStringRemovesOnlyOuterBlanks) {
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
  for (const Case& c : cases) EXPECT_EQ(trim_string(c.in), c.out) << "'" << c.in << "'";
}

// Values go into the table directly, without substitution, so "refs" really holds "${prefix}$$"
// and can show that inserted text is not expanded.
class SubstitutionTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    package.variables.insert("prefix", "/usr");
    package.variables.insert("a", "A");
    package.variables.insert("b", "B");
    package.variables.insert("empty", "");
    package.variables.insert("refs", "${prefix}$$");
    package.variables.insert("a${b", "weird");
    package.file_dir = "/a/b";
  }
  std::string sub(const std::string& value) { return trim_and_sub(package, value, "/x/p.lx"); }
  Package package;
};

TEST_F(SubstitutionTest, ExpandsReferencesAndDollars) {
  struct Case {
    std::string in, out;
  };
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

// The package defines "a", yet "${a}" from the global "g" must come out unexpanded.
TEST_F(SubstitutionTest, GlobalsWinOverPackageVariables) {
  define_global_variable("prefix", "/global");
  define_global_variable("g", "${a}");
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
  want_verbose_errors = 1;
  for (const Case& c : cases) {
    // A new capture for each row keeps one row's message out of the next comparison.
    CapturedStream err;
    EXPECT_LODEX_EXIT(sub(c.in), 1);
    EXPECT_EQ(err.text(), "Variable '" + c.name + "' not defined in '/x/p.lx'\n") << c.in;
  }
}

TEST_F(SubstitutionTest, UndefinedVariableEndsTheRunSilently) {
  CapturedStream err;
  EXPECT_LODEX_EXIT(sub("${nope}"), 1);
  EXPECT_EQ(err.text(), "");
}

// An empty name is looked up like any other; "${}" fails in the table above only because no
// variable has that name there.
TEST_F(SubstitutionTest, EmptyNameDefinedByFileExpands) {
  package.variables.insert("", "E");
  EXPECT_EQ(sub("${}"), "E");
}

}  // namespace
