/*
 * Runs the field handlers on single values and compares the typed, escaped flags they leave in the
 * package with expected text. The package builder lives in the engine's reader buffers, so flags
 * and line counts carry over from one line() call to the next, and fresh() must come between
 * independent cases. Values that must fail are checked by exit code and message. The escaping and
 * word splitting under the handlers are also tested directly, the splitter against GLib as the
 * reference.
 */
#include "reader/flag_fields.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <random>


#include "reader/file_reader.h"
#include "test_support/describe.h"
#include "test_support/engine_fixture.h"
#include "reader/read_context.h"
#include "reader/shell_words.h"

namespace lodex::impl {
namespace {

using Handler = void (*)(ReadContext&, std::string_view);

std::string shell_escaped(std::string_view text) {
  std::string out;
  append_escaped_for_shell(out, text);
  return out;
}

class FlagFieldsTest : public EngineTest {
 protected:
  FlagFieldsTest() { fresh(); }
  // A new package being read from p.lx.
  void fresh() { package().reset("."); }
  PackageBuilder& package() { return engine().reader.buffers.package; }
  void line(Handler handler, std::string_view value) {
    // The context lasts for one line only. Repeated lines are still noticed because the counts are
    // kept in the package.
    ReadContext file{engine().reader, "p.lx", {}};
    handler(file, value);
  }
  std::string libs() { return describe_flags(package().freeze()->libs()); }
  std::string cflags() { return describe_flags(package().freeze()->cflags()); }
};

TEST_F(FlagFieldsTest, ClassifiesLinkerArguments) {
  struct Case {
    std::string value;
    std::string flags;
  };
  // A prefix alone decides the type, so a bare -L is a directory flag and the path after it
  // becomes a separate flag. Only -framework takes the next argument, whatever it is: -lz is
  // swallowed, and an empty one leaves a trailing blank. Arguments are trimmed after splitting,
  // which is why the quoted ' -lpadded ' still counts as a library, and an empty argument makes no
  // flag.
  const Case cases[] = {
      {"-L/opt/x/lib -lx -pthread", "LIBS_L -L/opt/x/lib; LIBS_l -lx; LIBS_OTHER -pthread"},
      {"-libfoo", "LIBS_l -libfoo"},
      {"-lib:foo.lib", "LIBS_OTHER -lib:foo.lib"},
      {"-framework Cocoa -lz", "LIBS_OTHER -framework Cocoa; LIBS_l -lz"},
      {"-framework -lz", "LIBS_OTHER -framework -lz"},
      {"-lz -framework", "LIBS_l -lz; LIBS_OTHER -framework"},
      {"-L /opt/lib", "LIBS_L -L; LIBS_OTHER /opt/lib"},
      {"'-l foo'", "LIBS_l -l\\ foo"},
      {"-L'/opt/my dir/lib'", "LIBS_L -L/opt/my\\ dir/lib"},
      {"-lfoo ''", "LIBS_l -lfoo"},
      {"' -lpadded '", "LIBS_l -lpadded"},
      {"-Xlinker -rpath", "LIBS_OTHER -Xlinker; LIBS_OTHER -rpath"},
      {"-framework ''", "LIBS_OTHER -framework "},
      {"-Wl,-rpath,/a -l\xc3\xa9", "LIBS_OTHER -Wl,-rpath,/a; LIBS_l -l\\\xc3\\\xa9"},
      {"", ""},
  };
  for (const Case& c : cases) {
    fresh();
    line(parse_libs, c.value);
    EXPECT_EQ(libs(), c.flags) << "Libs: " << c.value;
    // Counts lines, not flags, so it is 1 even for the empty value.
    EXPECT_EQ(package().libs_seen, 1);
  }
}

TEST_F(FlagFieldsTest, ClassifiesCompilerArguments) {
  struct Case {
    std::string value;
    std::string flags;
  };
  // Only -idirafter joins its next argument; -isystem and -include leave theirs as a flag of its
  // own. Linker prefixes mean nothing here, so -lfoo is just another compiler argument.
  const Case cases[] = {
      {"-I/opt/x/include -DX=\\\"1\\\"", "CFLAGS_I -I/opt/x/include; CFLAGS_OTHER -DX=\\\"1\\\""},
      {"-I /opt/inc", "CFLAGS_I -I; CFLAGS_OTHER /opt/inc"},
      {"-idirafter /opt/x", "CFLAGS_OTHER -idirafter /opt/x"},
      {"-idirafter", "CFLAGS_OTHER -idirafter"},
      {"-isystem /opt/x", "CFLAGS_OTHER -isystem; CFLAGS_OTHER /opt/x"},
      {"-DA=$(B) -D'C=*'", "CFLAGS_OTHER -DA=$(B); CFLAGS_OTHER -DC=\\*"},
      {"-include x.h -lfoo", "CFLAGS_OTHER -include; CFLAGS_OTHER x.h; CFLAGS_OTHER -lfoo"},
  };
  for (const Case& c : cases) {
    fresh();
    line(parse_cflags, c.value);
    EXPECT_EQ(cflags(), c.flags) << "Cflags: " << c.value;
  }
}

TEST_F(FlagFieldsTest, EscapesExactlyTheShellSpecialBytes) {
  // The dollar sign and parentheses are not in this list, so text such as $(B) reaches the output
  // unescaped.
  const std::string special = " !\"#%&'*;<>?[\\]`{|}";
  for (int byte = 1; byte <= 255; ++byte) {
    const char c = static_cast<char>(byte);
    // Compares the int, not c, because a plain char may be signed and bytes from 0x80 up would
    // then be negative.
    const bool escaped = byte < 0x20 || byte >= 0x7f || special.find(c) != std::string::npos;
    const std::string expected = escaped ? std::string("\\") + c : std::string(1, c);
    EXPECT_EQ(shell_escaped(std::string(1, c)), expected) << "byte " << byte;
  }
  EXPECT_EQ(shell_escaped("a$b(c)+,-./:=^_~@Z9"), "a$b(c)+,-./:=^_~@Z9");
  // Escaping goes byte by byte: a two-byte UTF-8 letter gets two backslashes.
  EXPECT_EQ(shell_escaped("\xc3\xa9"), "\\\xc3\\\xa9");
  EXPECT_EQ(shell_escaped(""), "");
  EXPECT_EQ(shell_escaped(std::string(100000, '*')).size(), 200000u);
}

// Both handlers append to the same list but keep separate counts, so one line of each kind is no
// repetition.
TEST_F(FlagFieldsTest, LibsAndLibsPrivateShareOneListInLineOrder) {
  line(parse_libs_private, "-lpriv -L/p");
  line(parse_libs, "-lpub");
  EXPECT_EQ(libs(), "LIBS_l -lpriv; LIBS_L -L/p; LIBS_l -lpub");
  EXPECT_EQ(package().libs_seen, 1);
  EXPECT_EQ(package().libs_private_seen, 1);
}

TEST_F(FlagFieldsTest, RepeatedLinesEndTheRun) {
  diagnostics().want_verbose_errors = true;
  // An empty value makes no flag but still counts as a Libs line, so the next one is refused.
  line(parse_libs, "");
  EXPECT_RUN_ENDS(line(parse_libs, "-la"), 1);
  EXPECT_EQ(err(), "Libs field occurs twice in 'p.lx'\n");

  fresh();
  clear_output();
  line(parse_libs_private, "-la");
  // The repetition is checked before the value is expanded, so the message is about the second
  // line and not the undefined variable.
  EXPECT_RUN_ENDS(line(parse_libs_private, "${undefined}"), 1);
  EXPECT_EQ(err(), "Libs.private field occurs twice in 'p.lx'\n");

  fresh();
  clear_output();
  // Cflags counts flags made instead of lines. The empty line adds 0, so -DX is still accepted;
  // that adds 1, and -DY is refused.
  line(parse_cflags, "");
  line(parse_cflags, "-DX");
  EXPECT_EQ(cflags(), "CFLAGS_OTHER -DX");
  EXPECT_RUN_ENDS(line(parse_cflags, "-DY"), 1);
  EXPECT_EQ(err(), "Cflags field occurs twice in 'p.lx'\n");
}

TEST_F(FlagFieldsTest, ValuesThatCannotBeSplitEndTheRun) {
  struct Case {
    Handler parse;
    std::string value;
    std::string prefix;  // our text; GLib's message follows it
    std::string glib_part;
  };
  // With e empty, the first value expands to a single blank. That is not empty text, so it gets
  // past the early return and fails in the splitter.
  const Case cases[] = {
      {parse_libs, "${e} ${e}", "Couldn't parse Libs field into an argument vector: ",
       "Text was empty (or contained only whitespace)"},
      {parse_libs, "-L'/opt", "Couldn't parse Libs field into an argument vector: ", "'"},
      {parse_libs_private, "-l\"x", "Couldn't parse Libs.private field into an argument vector: ",
       "\""},
      {parse_cflags, "-I/x\\", "Couldn't parse Cflags field into an argument vector: ", "\\"},
  };
  diagnostics().want_verbose_errors = true;
  for (const Case& c : cases) {
    fresh();
    clear_output();
    package().add_variable("e", "");
    EXPECT_RUN_ENDS(line(c.parse, c.value), 1);
    const std::string text = err();
    EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
    // The search starts after the prefix because "Couldn't" already holds an apostrophe, which
    // would satisfy the case that looks for one.
    EXPECT_NE(text.find(c.glib_part, c.prefix.size()), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
  }
}

TEST_F(FlagFieldsTest, SplitsWordsExactlyAsGLibDoes) {
  // Random texts over an alphabet with every character the splitter treats
  // specially; each must give GLib's words or GLib's error.
  const std::string alphabet = "ab-L/ \t\t  '\"\\#\n\r$=\xc3";
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int length = std::uniform_int_distribution<int>(1, 12)(random);
    for (int i = 0; i < length; ++i)
      text += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];

    std::vector<std::string_view> views;
    std::vector<std::string> storage;
    std::string error;
    const bool ok = split_shell_words(text, views, storage, error);
    // Copied into strings so that the whole list can be compared with GLib's.
    const std::vector<std::string> words(views.begin(), views.end());

    int argc = 0;
    char** argv = nullptr;
    GError* glib_error = nullptr;
    const bool glib_ok = g_shell_parse_argv(text.c_str(), &argc, &argv, &glib_error);
    // Stops the test on disagreement, since the comparisons below assume that both sides succeeded
    // or both failed.
    ASSERT_EQ(ok, glib_ok) << "'" << text << "'";
    if (glib_ok) {
      EXPECT_EQ(words, std::vector<std::string>(argv, argv + argc)) << "'" << text << "'";
      // GLib allocates the vector on success and the error on failure; the caller frees whichever
      // it got.
      g_strfreev(argv);
    } else {
      EXPECT_EQ(error, glib_error->message) << "'" << text << "'";
      g_error_free(glib_error);
    }
  }
}

// Expansion to empty text returns before the splitter, so this is no error, and the line is still
// counted.
TEST_F(FlagFieldsTest, ValueExpandingToNothingGivesNoFlags) {
  package().add_variable("none", "");
  line(parse_libs, "${none}");
  EXPECT_EQ(libs(), "");
  EXPECT_EQ(package().libs_seen, 1);
}

}  // namespace
}  // namespace lodex::impl
