/*
 * Checks the module list reader from three sides: the cuts of the state machine, the items and
 * messages of parse_module_list, and the field handlers that store the result in a package. Fixed
 * tables pin down the grammar, and a run over random texts compares the one-pass reader with
 * cutting first and reading each cut after. Malformed input ends the run, so those tests wrap the
 * call in EXPECT_RUN_ENDS and then compare err() with the whole message. The handlers fill the
 * engine's package builder through a ReadContext, so the fixture resets that builder first.
 */
#include "reader/module_list.h"

#include <gtest/gtest.h>

#include <random>

#include "reader/file_reader.h"
#include "test_support/describe.h"
#include "test_support/engine_fixture.h"
#include "reader/fields.h"
#include "reader/read_context.h"

namespace lodex::impl {
namespace {

class ModuleListTest : public EngineTest {
 protected:
  ModuleListTest() { engine().reader.buffers.package.reset("."); }
  ReadContext file() { return {engine().reader, "p.lx", {}}; }
  // The returned items are views into text, so the caller's string has to stay alive while they
  // are used.
  std::vector<ModuleItem> parse(const std::string& text, const char* path) {
    std::vector<ModuleItem> items;
    parse_module_list(diagnostics(), text, path, items);
    return items;
  }
};

std::string describe(const std::vector<ModuleItem>& items) {
  std::string text;
  for (const ModuleItem& item : items) {
    text.append(text.empty() ? "" : "; ").append(item.name);
    if (item.comparison != Comparison::any) text.append(" ").append(comparison_to_str(item.comparison));
    // Tested apart from the comparison, so a version that came without an operator would show in
    // the result.
    if (!item.version.empty()) text.append(" ").append(item.version);
  }
  return text;
}

// No byte is lost or moved by the cutting: the items of a row, joined again, give its text.
TEST_F(ModuleListTest, SplitsAtTheStateMachineCuts) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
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
    // The cuts are views and the expected items strings, so the cuts are copied before the
    // comparison.
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.end()), c.items) << "'" << c.text << "'";
  }
}

// An operator counts only after a blank: "foo>=1.0" is one name, while "foo 1.0" gives two. A
// leading comma is passed over, though a trailing one is an error (see MalformedItemsEndTheRun).
TEST_F(ModuleListTest, ParsesItemsInTextOrder) {
  struct Case {
    std::string text;
    std::string parsed;
  };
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
  for (const Case& c : cases) {
    const std::vector<ModuleItem> parsed = parse(c.text, "f.lx");
    EXPECT_EQ(describe(parsed), c.parsed) << "'" << c.text << "'";
    // Holds the accepted items to the rule of ModuleItem: a version and a comparison come together
    // or not at all.
    for (const ModuleItem& r : parsed) EXPECT_EQ(!r.version.empty(), r.comparison != Comparison::any);
  }
}

// The one-pass reading against the literal form: the state machine's cuts,
// each item then read by itself, up to the first malformed one.
TEST_F(ModuleListTest, OnePassReadsAsTheStateMachineCuts) {
  // The bars, which the alphabet below lacks, keep the parts apart, so a character that moved from
  // the name to the version changes the string.
  auto show = [](const ModuleItem& item) {
    return std::string(item.name) + "|" + comparison_to_str(item.comparison) + "|" + std::string(item.version);
  };
  auto show_problem = [&](const ParsedItem& parsed) {
    return std::to_string(static_cast<int>(parsed.problem)) + ":" + show(parsed.item) + "|" + std::string(parsed.op);
  };
  // Stops at the first malformed cut, as read_module_items does; reading on would add items that
  // the one-pass form does not emit.
  auto literal = [&](const std::string& text) {
    std::string result;
    for (std::string_view cut : split_module_list(text)) {
      const ParsedItem parsed = parse_module_item(cut);
      if (parsed.problem != ParsedItem::Problem::none) return result + "stop " + show_problem(parsed);
      result += show(parsed.item) + "; ";
    }
    return result + "end";
  };
  auto one_pass = [&](std::string_view text) {
    std::string result;
    const ParsedItem problem = read_module_items(text, [&](const ModuleItem& item) { result += show(item) + "; "; });
    return result + (problem.problem == ParsedItem::Problem::none ? "end" : "stop " + show_problem(problem));
  };
  // Texts made of the characters the grammar tells apart.
  const char alphabet[] = {'a', 'b', '1', '.', ' ', '\t', '\v', ',', '<', '>', '=', '!', '\xe9'};
  // The fixed seed repeats the same texts from run to run, so a failure can be reproduced.
  std::mt19937 random(7);
  int compared = 0;
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    const int length = std::uniform_int_distribution<int>(0, 14)(random);
    // The array has no zero byte at its end, so sizeof is 13 and the last index 12. No NUL gets
    // into a text, as read_module_items requires.
    for (int i = 0; i < length; ++i)
      text += alphabet[std::uniform_int_distribution<size_t>(0, sizeof alphabet - 1)(random)];
    const std::string expected = literal(text);
    // A std::string has a zero byte after its text, one of the endings read_module_items allows.
    // The first mismatch ends the test.
    ASSERT_EQ(one_pass(text), expected) << "'" << text << "'";
    // A text trimmed in place: what follows it, after a blank or a comma,
    // is no part of it.
    for (const char after : {' ', '\t', ','}) {
      // With "a =" before a blank the version must still be missing; a reader that skipped blanks
      // beyond the view would take the "b" after them for it.
      const std::string longer = text + after + "b >= 1,a";
      ASSERT_EQ(one_pass(std::string_view(longer).substr(0, text.size())), expected)
          << "'" << text << "' before '" << after << "'";
    }
    compared++;
  }
  EXPECT_EQ(compared, 200000);
}

TEST_F(ModuleListTest, OperatorsAreTheSixExactly) {
  const std::pair<const char*, Comparison> six[] = {{"<", Comparison::lt},  {">", Comparison::gt},
                                                    {"<=", Comparison::le}, {">=", Comparison::ge},
                                                    {"=", Comparison::eq},  {"!=", Comparison::ne}};
  // The "a" stands for characters that no operator holds. The empty text, 5 single characters, 25
  // pairs and "<==" make 32 texts.
  const std::string characters = "<>=!a";
  std::vector<std::string> texts = {""};
  for (char first : characters) {
    texts.push_back(std::string(1, first));
    for (char second : characters) texts.push_back(std::string{first, second});
  }
  // Begins with the known "<=", so a match on the first two characters alone would be noticed.
  texts.push_back("<==");
  for (const std::string& text : texts) {
    // Starts as any and is expected to be any still when the text is refused.
    Comparison comparison = Comparison::any;
    const bool named = comparison_from_str(text, comparison);
    Comparison expected = Comparison::any;
    bool known = false;
    for (const auto& [op, value] : six)
      if (text == op) {
        known = true;
        expected = value;
      }
    EXPECT_EQ(named, known) << "'" << text << "'";
    EXPECT_EQ(comparison, expected) << "'" << text << "'";
    if (known) {
      EXPECT_STREQ(comparison_to_str(comparison), text.c_str());
    }
  }
}

// An operator is quoted as written, with what runs into it: ">=1.0" or "=,". In "foo," the first
// item is good, and the comma starts a second one that has no name.
TEST_F(ModuleListTest, MalformedItemsEndTheRun) {
  struct Case {
    std::string text;
    std::string message;
  };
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
  // The messages are reported through verbose_error, so this is set before the first case.
  diagnostics().want_verbose_errors = true;
  for (const Case& c : cases) {
    // err() is compared as a whole, so the message of the case before must be gone.
    clear_output();
    EXPECT_RUN_ENDS(parse(c.text, "f.lx"), 1);
    EXPECT_EQ(err(), c.message) << "'" << c.text << "'";
  }
}

TEST_F(ModuleListTest, CommandLineMessagesNameTheCommandLine) {
  diagnostics().want_verbose_errors = true;
  // The path is printed as given, so a text that names no file serves as well.
  EXPECT_RUN_ENDS(parse("foo <", "(command line arguments)"), 1);
  EXPECT_EQ(err(),
            "Comparison operator but no version after package name 'foo' in file '(command line "
            "arguments)'\n");
}

TEST_F(ModuleListTest, FieldHandlersRefuseASecondLineWithItems) {
  // Pairs each handler with the accessor of the list it fills, so that all three go through the
  // same steps.
  struct Handler {
    void (*parse)(ReadContext&, std::string_view);
    Span<const VersionRequirement> (PackageFile::*field)() const;
    const char* keyword;
  };
  const Handler handlers[] = {
      {parse_requires, &PackageFile::requires_specs, "Requires"},
      {parse_requires_private, &PackageFile::requires_private_specs, "Requires.private"},
      {parse_conflicts, &PackageFile::conflict_specs, "Conflicts"},
  };
  diagnostics().want_verbose_errors = true;
  for (const Handler& h : handlers) {
    engine().reader.buffers.package.reset(".");
    ReadContext context = file();
    // An empty value does not count as the first occurrence: the line after it is still accepted.
    h.parse(context, "");
    // freeze() is const and makes a new record at each call, so the package can be looked at here
    // and filled further below.
    EXPECT_TRUE((engine().reader.buffers.package.freeze().get()->*h.field)().empty());
    // The handler has to trim the trailing blank; left on, it would be read as one more item
    // without a name.
    h.parse(context, "  a , b >= 2 ");
    EXPECT_EQ(describe_requirements((engine().reader.buffers.package.freeze().get()->*h.field)()), "a; b >= 2");

    // Refused before substitution, so an undefined variable is not reported.
    clear_output();
    EXPECT_RUN_ENDS(h.parse(context, "${undefined}"), 1);
    EXPECT_EQ(err(), std::string(h.keyword) + " field occurs twice in 'p.lx'\n");
  }
}

// The variable's text takes part in the grammar: "${dep}, zlib" becomes "glib >= 2.0, zlib".
// Parsed before substitution, "${dep}" would be a single name.
TEST_F(ModuleListTest, FieldValueIsSubstitutedBeforeParsing) {
  engine().reader.buffers.package.add_variable("dep", "glib >= 2.0");
  ReadContext context = file();
  parse_requires(context, "${dep}, zlib");
  EXPECT_EQ(describe_requirements(engine().reader.buffers.package.freeze()->requires_specs()), "glib >= 2.0; zlib");
}

}  // namespace
}  // namespace lodex::impl
