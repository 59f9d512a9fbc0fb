/*
 * Calls the two option callbacks directly, without GLib's parser, and checks the globals and the
 * stderr text they leave behind. Most tests are tables whose rows give the input and the expected
 * result. The callbacks add to global state, so the loops over accepted input reset that state
 * before each row. Together the rows pin down which output options may follow which, and how a
 * variable definition is split.
 */
#include "main/options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pkg/pkg.h"
#include "test_support/engine_fixture.h"

namespace {

using OptionsTest = EngineTest;

// Feeds output options to the callback in order, as the parser would, and
// returns what it wrote to stderr.
std::string give_output_options(const std::vector<std::pair<const char*, const char*>>& options) {
  CapturedStream err;
  // TRUE is expected for refused options as well, because a refusal must not stop the parse.
  for (const auto& [name, value] : options) EXPECT_TRUE(output_opt_cb(name, value, nullptr, nullptr));
  return err.text();
}

// The whole text is compared, line feed included, so a second unexpected refusal in a row would
// also fail the test.
std::string refused(const char* name) {
  return std::string("Ignoring incompatible output option \"") + name + "\"\n";
}

TEST_F(OptionsTest, AcceptanceOfLaterOutputOptions) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> options;
    std::string refusals;
  };
  // Several rows come in pairs to show that order counts: --exists then --atleast-version passes,
  // while the reverse is refused because version_opt_set is already 1.
  const std::vector<Case> cases = {
      {{{"--libs", nullptr}, {"--cflags", nullptr}}, ""},
      {{{"--cflags", nullptr}, {"--libs-only-L", nullptr}, {"--libs-only-other", nullptr}}, ""},
      {{{"--cflags", nullptr}, {"--modversion", nullptr}}, refused("--modversion")},
      {{{"--modversion", nullptr}, {"--cflags", nullptr}}, refused("--cflags")},
      {{{"--variable", "a"}, {"--variable", "b"}}, refused("--variable")},
      {{{"--exists", nullptr}, {"--atleast-version", "1"}}, ""},
      {{{"--atleast-version", "1"}, {"--exists", nullptr}}, refused("--exists")},
      {{{"--atleast-version", "1"}, {"--max-version", "2"}}, refused("--max-version")},
      {{{"--exists", nullptr}, {"--exact-version", "1"}, {"--max-version", "2"}},
       refused("--max-version")},
      {{{"--exists", nullptr}, {"--exists", nullptr}}, refused("--exists")},
      {{{"--modversion", nullptr}, {"--modversion", nullptr}}, refused("--modversion")},
      {{{"--print-requires-private", nullptr},
        {"--print-requires", nullptr},
        {"--print-requires", nullptr}},
       ""},
      {{{"--print-requires", nullptr}, {"--print-requires-private", nullptr}}, ""},
      {{{"--print-requires", nullptr}, {"--cflags", nullptr}}, refused("--cflags")},
      {{{"--libs", nullptr}, {"--version", nullptr}}, refused("--version")},
      {{{"--version", nullptr}, {"--libs", nullptr}}, refused("--libs")},
      {{{"--list-all", nullptr}, {"--exists", nullptr}}, refused("--exists")},
      {{{"--print-variables", nullptr}, {"--atleast-version", "1"}},
       refused("--atleast-version")},
  };
  for (const Case& c : cases) {
    // Without this the first option of a row would be judged against the options of the row
    // before.
    reset_run_settings();
    EXPECT_EQ(give_output_options(c.options), c.refusals) << "first option " << c.options[0].first;
    // The first option of a row is accepted, so the mark is set even where a later one is refused.
    EXPECT_EQ(output_opt_set, 1);
  }
}

TEST_F(OptionsTest, FlagsOptionsAddTheirBits) {
  struct Case {
    const char* name;
    uint8_t bits;
  };
  // --libs and --cflags are spelled out bit by bit, so the test also checks what LIBS_ANY and
  // CFLAGS_ANY contain.
  const Case cases[] = {
      {"--libs", LIBS_l | LIBS_L | LIBS_OTHER}, {"--libs-only-l", LIBS_l},
      {"--libs-only-other", LIBS_OTHER},       {"--libs-only-L", LIBS_L},
      {"--cflags", CFLAGS_I | CFLAGS_OTHER},   {"--cflags-only-I", CFLAGS_I},
      {"--cflags-only-other", CFLAGS_OTHER},
  };
  for (const Case& c : cases) {
    reset_run_settings();
    give_output_options({{c.name, nullptr}});
    EXPECT_EQ(pkg_flags, c.bits) << c.name;
  }
  // Bits from separate options add up: the linker and compiler bits together make 31.
  reset_run_settings();
  give_output_options({{"--libs", nullptr}, {"--cflags", nullptr}});
  EXPECT_EQ(pkg_flags, 31);
}

TEST_F(OptionsTest, RefusedOptionHasNoEffect) {
  // --variable does not combine even with itself, and --modversion does not combine with it
  // either, so both later options must leave no trace.
  give_output_options({{"--variable", "first"}, {"--variable", "second"}, {"--modversion", nullptr}});
  EXPECT_EQ(variable_name, "first");
  EXPECT_EQ(want_version, 0);

  // Needed because the accepted --variable above would otherwise cause --atleast-version to be
  // refused.
  reset_run_settings();
  give_output_options({{"--atleast-version", "1.0"}, {"--max-version", "2.0"}});
  EXPECT_EQ(required_atleast_version, "1.0");
  EXPECT_FALSE(required_max_version.has_value());
}

TEST_F(OptionsTest, VersionOptionsImplyExists) {
  // No --exists is given here; the version option alone must set it.
  give_output_options({{"--exact-version", "1.2"}});
  EXPECT_EQ(required_exact_version, "1.2");
  EXPECT_EQ(want_exists, 1);
  EXPECT_EQ(version_opt_set, 1);
}

TEST_F(OptionsTest, DefineVariableForms) {
  struct Case {
    const char* argument;
    const char* name;
    const char* value;
  };
  // The rows cover repeated and mixed separators, leading white space, separators and blanks
  // inside the value, an empty name, and a tab that stays in the name.
  const Case cases[] = {
      {"prefix=/opt", "prefix", "/opt"},
      {"prefix /opt", "prefix", "/opt"},
      {"prefix==/opt", "prefix", "/opt"},
      {"  prefix=/opt", "prefix", "/opt"},
      {"\t\nprefix = /opt", "prefix", "/opt"},
      {"prefix = = /opt", "prefix", "/opt"},
      {"a=b=c", "a", "b=c"},
      {"a=b c  ", "a", "b c  "},
      {"=x", "", "x"},
      {"tab\tname=v", "tab\tname", "v"},
  };
  for (const Case& c : cases) {
    // Several rows define prefix, so the variables are cleared to keep a lookup from finding the
    // value of an earlier row.
    reset_pkg_settings();
    EXPECT_TRUE(define_variable_cb("--define-variable", c.argument, nullptr, nullptr));
    ASSERT_NE(lookup_global_variable(c.name), nullptr) << c.argument;
    EXPECT_STREQ(lookup_global_variable(c.name), c.value) << c.argument;
  }
}

TEST_F(OptionsTest, DefineVariableWithoutValueFails) {
  // Covers a name alone, a name with only separators after it, and arguments without a name.
  for (const char* argument : {"prefix", "prefix=", "prefix = ", "", "  "}) {
    // A fresh capture for each argument keeps the messages apart.
    CapturedStream err;
    // The callback leaves through lodex_exit with status 1, so there is no return value to check.
    EXPECT_LODEX_EXIT(define_variable_cb("--define-variable", argument, nullptr, nullptr), 1);
    EXPECT_EQ(err.text(), "--define-variable argument does not have a value for the variable\n")
        << "'" << argument << "'";
  }
}

}  // namespace
