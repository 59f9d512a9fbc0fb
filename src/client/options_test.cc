/*
 * Drives the option callback directly, without GLib's parser, and checks what a series of options
 * leaves in the request, in the engine's global variables and on stderr. The tests go through one
 * request member, to which a new OptionTarget refers on each call, so settings pile up from call
 * to call until reset_run_settings replaces them. The loops over case tables therefore reset
 * before each case; otherwise an output option accepted in one case would decide what the next one
 * accepts.
 */
#include "client/options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support/engine_fixture.h"
#include "reader/flag.h"
#include "engine/engine.h"

namespace lodex::impl {
namespace {

// Holds the request as a member so that it outlives the OptionTarget of a single call, which only
// refers to it.
class OptionsTest : public EngineTest {
 protected:
  // Starts a fresh run's settings.
  void reset_run_settings() {
    start();
    // start() belongs to the base fixture and cannot know this member, so the request has to be
    // replaced separately.
    request = Request();
  }
  // Feeds output options to the callback in order, as the parser would, and
  // returns what it wrote to stderr.
  std::string give_output_options(const std::vector<std::pair<const char*, const char*>>& options) {
    // Drops what earlier calls wrote, so that the returned text holds only the messages of these
    // options.
    clear_output();
    OptionTarget target{request, engine(), std::nullopt, false};
    // A refused option also returns true, because parsing goes on after the message. Only the text
    // on stderr tells a refusal from an acceptance here.
    for (const auto& [name, value] : options) EXPECT_TRUE(apply_option(target, name, value));
    return err();
  }
  bool define(const char* argument) {
    OptionTarget target{request, engine(), std::nullopt, false};
    return apply_option(target, "--define-variable", argument);
  }
  const char* global(const char* name) { return engine().globals.lookup(name); }

  Request request;
};

// The whole text expected on stderr for one refused option. Since it is compared for equality, a
// case with one refusal also shows that its other options gave no message.
std::string refused(const char* name) {
  return std::string("Ignoring incompatible output option \"") + name + "\"\n";
}

// Which option came first matters, so some pairs appear in both orders: --exists followed by
// --atleast-version is accepted, the reverse is refused. After --exists only one version option
// gets in, so a third option, --max-version after --exact-version, is refused.
TEST_F(OptionsTest, AcceptanceOfLaterOutputOptions) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> options;
    std::string refusals;
  };
  // Repeats differ by option: a second --print-requires passes silently, while a second --exists,
  // --modversion or --variable is refused.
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
    reset_run_settings();
    EXPECT_EQ(give_output_options(c.options), c.refusals) << "first option " << c.options[0].first;
    // Holds for the cases with refusals too, since the first option of each case is an output
    // option and is accepted.
    EXPECT_TRUE(request.output_option_given);
  }
}

TEST_F(OptionsTest, FlagsOptionsAddTheirBits) {
  struct Case {
    const char* name;
    uint8_t bits;
  };
  // The wide options are the union of the narrow ones: --libs must set the same bits as its three
  // --libs-only options together, and --cflags those of its two.
  const Case cases[] = {
      {"--libs", FLAG_LIB | FLAG_LIB_DIR | FLAG_LIBS_OTHER}, {"--libs-only-l", FLAG_LIB},
      {"--libs-only-other", FLAG_LIBS_OTHER},       {"--libs-only-L", FLAG_LIB_DIR},
      {"--cflags", FLAG_INCLUDE_DIR | FLAG_CFLAGS_OTHER},   {"--cflags-only-I", FLAG_INCLUDE_DIR},
      {"--cflags-only-other", FLAG_CFLAGS_OTHER},
  };
  for (const Case& c : cases) {
    reset_run_settings();
    give_output_options({{c.name, nullptr}});
    EXPECT_EQ(request.flag_kinds, c.bits) << c.name;
  }
  reset_run_settings();
  give_output_options({{"--libs", nullptr}, {"--cflags", nullptr}});
  // Three library kinds and two compiler kinds fill the low five bits, 1 + 2 + 4 + 8 + 16 = 31, so
  // the second option must add to the mask and not replace it.
  EXPECT_EQ(request.flag_kinds, 31);
}

TEST_F(OptionsTest, RefusedOptionHasNoEffect) {
  // GoogleTest builds a new fixture object for each test, so the request is still empty here; the
  // second group below needs the reset to be judged apart from this one.
  give_output_options({{"--variable", "first"}, {"--variable", "second"}, {"--modversion", nullptr}});
  EXPECT_EQ(request.variable_name, "first");
  EXPECT_FALSE(request.want_version);

  reset_run_settings();
  give_output_options({{"--atleast-version", "1.0"}, {"--max-version", "2.0"}});
  EXPECT_EQ(request.required_atleast_version, "1.0");
  EXPECT_FALSE(request.required_max_version.has_value());
}

// A version option also sets want_exists, on which output_stage returns before it prints anything,
// so such a run answers through its exit status.
TEST_F(OptionsTest, VersionOptionsImplyExists) {
  give_output_options({{"--exact-version", "1.2"}});
  EXPECT_EQ(request.required_exact_version, "1.2");
  EXPECT_TRUE(request.want_exists);
  EXPECT_TRUE(request.version_option_given);
}

TEST_F(OptionsTest, DefineVariableForms) {
  struct Case {
    const char* argument;
    const char* name;
    const char* value;
  };
  // Blanks and '=' in any mix separate name and value, but once the value has begun nothing is
  // cut: "a=b=c" gives "b=c", and trailing blanks stay. An empty name is accepted. A tab is
  // skipped before the name but does not end it, unlike a space.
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
    // Most rows define prefix as "/opt", so without a fresh start a value left by an earlier row
    // could make a later one pass.
    reset_run_settings();
    EXPECT_TRUE(define(c.argument));
    ASSERT_NE(global(c.name), nullptr) << c.argument;
    EXPECT_STREQ(global(c.name), c.value) << c.argument;
  }
}

// The arguments cover a name with no separator, separators with nothing after them, and no name at
// all. Each ends the run with status 1 and the same message.
TEST_F(OptionsTest, DefineVariableWithoutValueFails) {
  for (const char* argument : {"prefix", "prefix=", "prefix = ", "", "  "}) {
    clear_output();
    EXPECT_RUN_ENDS(define(argument), 1);
    EXPECT_EQ(err(), "--define-variable argument does not have a value for the variable\n")
        << "'" << argument << "'";
  }
}

}  // namespace
}  // namespace lodex::impl
