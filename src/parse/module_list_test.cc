/*
 * Tests module lists in three stages: the cuts made by the splitter, the requirements parsed from
 * them, and the package fields filled by the keyword handlers. Most tests run over a table and
 * print the input text on failure, so a new case is usually one more row. Parsed lists are
 * compared as text through describe(), with items joined by "; ". Failing input is checked by both
 * its exit status and its exact message, which needs want_verbose_errors set beforehand.
 */
#include "parse/module_list.h"

#include <gtest/gtest.h>

#include "main/diagnostics.h"
#include "test_support/describe.h"
#include "test_support/engine_fixture.h"

namespace {

using ModuleListTest = EngineTest;

std::string describe(const std::vector<VersionRequirement>& requirements) {
  return describe_requirements(requirements);
}

TEST_F(ModuleListTest, SplitsAtTheStateMachineCuts) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
  // Separators belong to the item that follows, so the expected items of a row, joined, equal its
  // text. In "a =,1" the comma only ends the operator and the 1 begins the version, so nothing is
  // cut.
  const Case cases[] = {
      {"", {}},
      {"foo", {"foo"}},
      {"foo >= 1.0, bar", {"foo >= 1.0", ", bar"}},
      {"foo bar", {"foo", " bar"}},
      {"foo,bar", {"foo", ",bar"}},
      {"foo>=1.0 bar", {"foo>=1.0", " bar"}},
      {"foo  >=  1.0  bar", {"foo  >=  1.0", "  bar"}},
      {"foo,", {"foo", ","}},
      {",,,", {",,,"}},
      {"  ", {"  "}},
      {"a = 1,b", {"a = 1", ",b"}},
      {"a =,1", {"a =,1"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string_view> items = split_module_list(c.text);
    // The views are copied into strings to compare them with the expected vector.
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.end()), c.items) << "'" << c.text << "'";
  }
}

TEST_F(ModuleListTest, ParsesItemsInTextOrder) {
  struct Case {
    std::string text;
    std::string parsed;
  };
  // An operator counts only with blanks around it: "foo>=1.0 bar" gives two plain names, the first
  // being "foo>=1.0". In "foo 1.0" the number is a second name too. The last row shows that bytes
  // which are not valid UTF-8 pass through unchanged.
  const Case cases[] = {
      {"foo >= 1.0, bar", "foo >= 1.0; bar"},
      {"foo>=1.0 bar", "foo>=1.0; bar"},
      {"foo bar baz", "foo; bar; baz"},
      {"foo,bar,baz", "foo; bar; baz"},
      {"foo , bar ,  baz", "foo; bar; baz"},
      {"foo 1.0", "foo; 1.0"},
      {"foo != 2", "foo != 2"},
      {"foo >= 1.0 2.0", "foo >= 1.0; 2.0"},
      {",foo", "foo"},
      {"foo\t>=\t1", "foo >= 1"},
      {"a < 1, b > 2, c <= 3, d = 4, e", "a < 1; b > 2; c <= 3; d = 4; e"},
      {"x = 1,y", "x = 1; y"},
      {"", ""},
      {"\xc3\xa9t\xe9 >= 1\xff", "\xc3\xa9t\xe9 >= 1\xff"},
  };
  Package owner;
  for (const Case& c : cases) {
    std::vector<VersionRequirement> parsed = parse_module_list(&owner, c.text, "f.lx");
    EXPECT_EQ(describe(parsed), c.parsed) << "'" << c.text << "'";
    for (const VersionRequirement& r : parsed) {
      EXPECT_EQ(r.owner, &owner);
      // A version and a comparison come together or not at all, since an operator without a
      // version ends the run.
      EXPECT_EQ(r.version.has_value(), r.comparison != CMP_ANY);
    }
  }
}

TEST_F(ModuleListTest, MalformedItemsEndTheRun) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Names and operators are read up to the next blank, so "foo >=1.0" and "foo =," fail on the
  // operator and not on the version. "foo," fails because its comma is left as an item without a
  // name.
  const Case cases[] = {
      {"foo >=1.0",
       "Unknown version comparison operator '>=1.0' after package name 'foo' in file 'f.lx'\n"},
      {"foo == 2", "Unknown version comparison operator '==' after package name 'foo' in file 'f.lx'\n"},
      {"foo => 2", "Unknown version comparison operator '=>' after package name 'foo' in file 'f.lx'\n"},
      {"foo =", "Comparison operator but no version after package name 'foo' in file 'f.lx'\n"},
      {"foo =,", "Unknown version comparison operator '=,' after package name 'foo' in file 'f.lx'\n"},
      {"foo,", "Empty package name in Requires or Conflicts in file 'f.lx'\n"},
      {",,", "Empty package name in Requires or Conflicts in file 'f.lx'\n"},
      {"  ", "Empty package name in Requires or Conflicts in file 'f.lx'\n"},
  };
  want_verbose_errors = 1;
  for (const Case& c : cases) {
    // A new capture for each row keeps the messages of earlier rows out of the comparison.
    CapturedStream err;
    EXPECT_LODEX_EXIT(parse_module_list(nullptr, c.text, "f.lx"), 1);
    EXPECT_EQ(err.text(), c.message) << "'" << c.text << "'";
  }
}

TEST_F(ModuleListTest, CommandLineItemsHaveNoOwner) {
  std::vector<VersionRequirement> parsed =
      parse_module_list(nullptr, "foo = 1", "(command line arguments)");
  // ASSERT stops the test here on a wrong size, before element 0 is read.
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].owner, nullptr);

  want_verbose_errors = 1;
  CapturedStream err;
  // The path argument is only text for the message, so a description can stand in for a file name.
  EXPECT_LODEX_EXIT(parse_module_list(nullptr, "foo <", "(command line arguments)"), 1);
  EXPECT_EQ(err.text(),
            "Comparison operator but no version after package name 'foo' in file '(command line "
            "arguments)'\n");
}

TEST_F(ModuleListTest, FieldHandlersRefuseASecondLineWithItems) {
  struct Handler {
    void (*parse)(Package&, std::string_view, const char*);
    std::vector<VersionRequirement> Package::*field;
    const char* keyword;
  };
  // Pointers to the handler and to its field let the same steps run for all three keywords.
  const Handler handlers[] = {
      {parse_requires, &Package::requires_specs, "Requires"},
      {parse_requires_private, &Package::requires_private_specs, "Requires.private"},
      {parse_conflicts, &Package::conflict_specs, "Conflicts"},
  };
  want_verbose_errors = 1;
  for (const Handler& h : handlers) {
    Package package;
    // A line without items leaves the field empty, so the next line is still accepted.
    h.parse(package, "", "p.lx");
    EXPECT_TRUE((package.*h.field).empty());
    // The outer blanks must be gone before the split: the one after the 2 would become an item
    // with an empty name and end the run.
    h.parse(package, "  a , b >= 2 ", "p.lx");
    EXPECT_EQ(describe(package.*h.field), "a; b >= 2");
    EXPECT_EQ((package.*h.field)[0].owner, &package);

    // Refused before substitution, so an undefined variable is not reported.
    CapturedStream err;
    EXPECT_LODEX_EXIT(h.parse(package, "${undefined}", "p.lx"), 1);
    EXPECT_EQ(err.text(), std::string(h.keyword) + " field occurs twice in 'p.lx'\n");
  }
}

TEST_F(ModuleListTest, FieldValueIsSubstitutedBeforeParsing) {
  Package package;
  package.variables.insert("dep", "glib >= 2.0");
  // The variable brings in a name, operator and version at once. The list becomes "glib >= 2.0,
  // zlib" before it is cut, which gives two requirements.
  parse_requires(package, "${dep}, zlib", "p.lx");
  EXPECT_EQ(describe(package.requires_specs), "glib >= 2.0; zlib");
}

}  // namespace
