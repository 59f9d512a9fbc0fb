/*
 * Checks the reading of package files at two levels: how raw bytes become logical lines, and how a
 * whole file becomes a record, with the messages, traces and ended runs on the way. The package
 * tests write a text to a temporary directory, read it through the fixture's reader, and compare
 * either a textual description of the record or single members of it. Captured output builds up
 * across reads within a test, so clear_output comes before a read whose messages are compared. The
 * stamp test instead builds its own reader, over an I/O object that can refuse an open.
 */
#include "reader/file_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "test_support/describe.h"
#include "test_support/engine_fixture.h"
#include "test_support/failing_io.h"
#include "test_support/temp_dir.h"
#include "reader/line_reader.h"
#include "reader/keywords.h"
#include "reader/fields.h"
#include "reader/read_context.h"

namespace lodex::impl {
namespace {

using ReaderTest = EngineTest;

// A text with its NUL bytes, from a literal.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
  // N counts the NUL the compiler appends, so N - 1 drops just that one. Passing the length keeps
  // NUL bytes inside the literal, where a string made from the pointer alone would end at the
  // first.
  return std::string(literal, N - 1);
}

// Collects the lines read_one_line gives until it returns false. The bytes are taken by value
// because the source gets mutable pointers into them; the caller's text stays as it was for the
// failure message.
std::vector<std::string> logical_lines(std::string bytes) {
  ByteSource source{bytes.data(), bytes.data() + bytes.size()};
  std::vector<std::string> lines;
  std::string scratch;
  std::string_view line;
  while (read_one_line(source, scratch, line)) {
    // A line must have a NUL just past its end, not counted in its size: parse_line passes
    // line.data() to a %s format when tracing, which would otherwise run on into the bytes that
    // follow.
    EXPECT_EQ(line.data()[line.size()], '\0');
    // Copied at once, since line is only a view and the next call gets the same source and scratch
    // to work in.
    lines.emplace_back(line);
  }
  return lines;
}

TEST_F(ReaderTest, ReadOneLineJoinsStripsAndKeeps) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines lines;
  };
  // A CR after the LF goes with the line end, while one before it stays in the line and is left
  // for later trimming. A backslash before the line end joins the next line, but a pair of them
  // does not: both stay and b starts a new line. In a comment a backslash joins nothing, so "next"
  // is read as a line. A text without a final line end still gives its last line, but an empty
  // text gives no line at all.
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nb\n", {"a", "b"}},
      {"last", {"last"}},
      {"a\r\nb\r\n", {"a\r", "b\r"}},
      {"a\n\rb\n", {"a", "b"}},
      {"a\rb\rc", {"a\rb\rc"}},
      {"Libs: -lfoo\\\n-lbar\n", {"Libs: -lfoo-lbar"}},
      {"Libs: -lfoo \\\n-lbar\n", {"Libs: -lfoo -lbar"}},
      {"a\\\r\nb\n", {"ab"}},
      {"a\\\n\rb\n", {"ab"}},
      {"a\\\rb", {"ab"}},
      {"a\\\n\nb", {"a", "b"}},
      {"Libs: -lfoo # a comment\nx", {"Libs: -lfoo ", "x"}},
      {"a \\# b\n", {"a # b"}},
      {"# comment \\\nnext\n", {"", "next"}},
      {"a # c \\# d\ne", {"a ", "e"}},
      {"a\\\\\nb", {"a\\\\", "b"}},
      {"a\\", {"a\\"}},
      {"\\", {"\\"}},
      {"a\\x\\\\y\n", {"a\\x\\\\y"}},
      {bytes("a\0b\n"), {bytes("a\0b")}},
      {"\xff\xfe\x80\n", {"\xff\xfe\x80"}},
  };
  for (const Case& c : cases) EXPECT_EQ(logical_lines(c.bytes), c.lines) << "bytes '" << c.bytes << "'";
}

class ReadPackageTest : public EngineTest {
 protected:
  // Reads the text as a package file with the given switches (by default
  // those of a fresh start: Requires read, the private lines skipped).
  std::string read(const std::string& content, bool ignore_requires = false,
                   bool ignore_private_libs = true, bool ignore_requires_private = true) {
    // Each call of read uses the same file name, so tests can spell the path in expected messages
    // as dir.path() + "/p.lx".
    const std::string path = dir.write("p.lx", content);
    ReaderSwitches switches;
    switches.ignore_requires = ignore_requires;
    switches.ignore_private_libs = ignore_private_libs;
    switches.ignore_requires_private = ignore_requires_private;
    return read_path(path, switches);
  }
  std::string read_path(const std::string& path, ReaderSwitches switches = {}) {
    PackageFilePtr file = parse_package_file(engine().reader, path.c_str(), switches);
    // A missing record needs a text of its own, because a record without fields is described by
    // the empty string.
    return file ? describe_file(*file) : "(none)";
  }
  TempDir dir;
};

TEST_F(ReadPackageTest, ReadsEveryKeyword) {
  struct Case {
    std::string content;
    std::string fields;
  };
  // Keywords match by exact case; CFlags works only because it has its own table entry beside
  // Cflags. A lone CR ends no line, so "Name: a\rVersion: 1\r" is one Name value, with the last CR
  // trimmed away. The undefined variable in the private lines does no harm because a skipped
  // line's handler is not called, so its value is never expanded.
  const Case cases[] = {
      {"Name: foo\nVersion: 1.0\nDescription: The foo library\nURL: http://x/\n",
       "Name=foo\nVersion=1.0\nDescription=The foo library\nURL=http://x/\n"},
      {"prefix=/usr\nlibdir=${prefix}/lib\nLibs: -L${libdir} -lfoo\nCflags: -I${prefix}/include\n",
       "libs=LIBS_L -L/usr/lib; LIBS_l -lfoo\ncflags=CFLAGS_I -I/usr/include\n"
       "var libdir=/usr/lib\nvar prefix=/usr\n"},
      {"Requires: a >= 1, b\nConflicts: c < 2\n", "Requires=a >= 1; b\nConflicts=c < 2\n"},
      {"CFlags: -DX\n", "cflags=CFLAGS_OTHER -DX\n"},
      {"  prefix  =  /usr  \n  Name :  x  \n", "Name=x\nvar prefix=/usr\n"},
      {"Name:\n", "Name=\n"},
      {"name: foo\nNAME: bar\n", ""},
      {"my-var=1\n", ""},
      {"=x\n", "var =x\n"},
      {": x\n", ""},
      {"Name foo\nName\n-Name: x\n", ""},
      {"Name: a # comment\n# Version: 2\n", "Name=a\n"},
      {"Description: one \\\n two\n", "Description=one  two\n"},
      {"Description: has \\# hash\n", "Description=has # hash\n"},
      {"Name: a\r\nVersion: 1\r\n", "Name=a\nVersion=1\n"},
      {"Name: a\rVersion: 1\r", "Name=a\rVersion: 1\n"},
      {"# Name: a\rVersion: 1\r", ""},
      {"Libs: -la\nLibs.private: -lb\n", "libs=LIBS_l -la\n"},
      {"Requires.private: x\n", ""},
      {"Libs: -la\nLibs.private: ${undefined}\nRequires.private: ${undefined}\n",
       "libs=LIBS_l -la\n"},
      {"Libs: \\\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.content), c.fields) << c.content;
}

TEST_F(ReadPackageTest, SwitchesDecideWhichLinesAreRead) {
  const std::string content =
      "Requires: pub\nRequires.private: priv\nLibs: -lpub\nLibs.private: -lpriv\n";
  struct Case {
    bool ignore_requires, ignore_private_libs, ignore_requires_private;
    std::string fields;
  };
  // The two Requires switches act independently: the last row leaves out the public list and still
  // reads the private one. No switch skips a plain Libs line, so -lpub is in each result.
  const Case cases[] = {
      {false, true, true, "Requires=pub\nlibs=LIBS_l -lpub\n"},
      {true, true, true, "libs=LIBS_l -lpub\n"},
      {false, false, false, "Requires=pub\nRequires.private=priv\nlibs=LIBS_l -lpub; LIBS_l -lpriv\n"},
      {true, false, false, "Requires.private=priv\nlibs=LIBS_l -lpub; LIBS_l -lpriv\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read(content, c.ignore_requires, c.ignore_private_libs, c.ignore_requires_private),
              c.fields);
}

TEST_F(ReadPackageTest, LibsPrivateFlagsFollowFileOrder) {
  // Both handlers append to the same libs list, so private flags written first come first and are
  // not moved behind the public ones.
  EXPECT_EQ(read("Libs.private: -la -lb\nLibs: -lc -ld\n", false, false, false),
            "libs=LIBS_l -la; LIBS_l -lb; LIBS_l -lc; LIBS_l -ld\n");
}

// The licence and origin lines: kept only when the switches ask for them,
// never failing (an undefined variable stays written, a second line is left
// out), and traced as the unknown keywords lodex takes them for.
TEST_F(ReadPackageTest, OriginLinesAreKeptOnlyWhenAskedAndTracedAsUnknown) {
  const std::string content =
      "prefix=/p\nName: n\nLicense: MIT OR Apache-2.0\nLicense.file: ${prefix}/share/licenses/n/COPYING\n"
      "Copyright: 2024 The ${who} authors\nSource: https://example.org/n.git\nSupplier: Example Org\n"
      "License: GPL-2.0-only\n";
  const std::string path = dir.write("p.lx", content);
  auto origin = [&](bool keep) {
    ReaderSwitches switches;
    switches.keep.origin = keep;
    PackageFilePtr file = parse_package_file(engine().reader, path.c_str(), switches);
    // A line that was not kept leaves a null pointer, which must not be made into a std::string.
    auto show = [](const char* text) { return std::string(text ? text : "(none)"); };
    return file ? show(file->license) + "|" + show(file->license_file) + "|" + show(file->copyright) + "|" +
                      show(file->source) + "|" + show(file->supplier)
                : std::string("(no file)");
  };
  // ${prefix} expands to /p because the file defines it, while the undefined ${who} stays as
  // written. The second License line neither replaces the first nor ends the run.
  EXPECT_EQ(origin(true),
            "MIT OR Apache-2.0|/p/share/licenses/n/COPYING|2024 The ${who} authors|https://example.org/n.git|"
            "Example Org");
  EXPECT_EQ(origin(false), "(none)|(none)|(none)|(none)|(none)");

  diagnostics().want_debug_spew = true;
  std::string traces[2];
  // The two runs reach the same message by different ways in parse_line: with keep false the line
  // is skipped and unread_is_unknown applies, with keep true the handler runs first and
  // read_is_unknown lets it fall through to the trace.
  for (bool keep : {false, true}) {
    clear_output();
    origin(keep);
    traces[keep] = err();
  }
  EXPECT_EQ(traces[0], traces[1]);
  for (const char* keyword : {"License", "License.file", "Copyright", "Source", "Supplier"})
    EXPECT_NE(traces[1].find("Unknown keyword '" + std::string(keyword) + "' in '" + path + "'\n"), std::string::npos)
        << keyword;
}

TEST_F(ReadPackageTest, LineEndingsGiveTheSamePackage) {
  const std::string lf = "prefix=/p\nName: n\nLibs: -L${prefix}/lib -lx\nCflags: -I${prefix}\n";
  std::string crlf;
  // Puts a CR before each LF. The CR stays at the end of the logical line and goes when the value
  // is trimmed, so both texts must give the same description.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(read(lf), read(crlf));
}

TEST_F(ReadPackageTest, TracesLinesKeywordsAndVariables) {
  diagnostics().want_debug_spew = true;
  clear_output();
  read("a=1 \nfoo: bar\nLibs.private: -lx\n", false, true, true);
  // The line is traced before it is trimmed, so "a=1 " keeps its blank while the value is shown as
  // '1'. A skipped Libs.private line is traced as unknown although the keyword is in the table.
  EXPECT_EQ(err(), "Parsing package file '" + dir.path() + "/p.lx'\n" +
                            "  line>a=1 \n"
                            " Variable declaration, 'a' has value '1'\n"
                            "  line>foo: bar\n"
                            "Unknown keyword 'foo' in '" + dir.path() + "/p.lx'\n"
                            "  line>Libs.private: -lx\n"
                            "Unknown keyword 'Libs.private' in '" + dir.path() + "/p.lx'\n");
}

TEST_F(ReadPackageTest, RepeatedFieldsAndVariablesEndTheRun) {
  struct Case {
    std::string content;
    std::string message;  // with P for the file's path
  };
  // An empty first Name line already counts as given, and a repeat with the same value is refused
  // too. Cflags and CFlags share one handler and so one count. In x=${x} the value is substituted
  // before x is defined, so the reference finds nothing.
  const Case cases[] = {
      {"Name:\nName: x\n", "Name field occurs twice in 'P'\n"},
      {"Description: a\nDescription: b\n", "Description field occurs twice in 'P'\n"},
      {"Version: 1\nVersion: 1\n", "Version field occurs twice in 'P'\n"},
      {"URL: a\nURL: a\n", "URL field occurs twice in 'P'\n"},
      {"a=1\na=2\n", "Duplicate definition of variable 'a' in 'P'\n"},
      {"Libs: -la\nLibs: -lb\n", "Libs field occurs twice in 'P'\n"},
      {"Cflags: -DA\nCFlags: -DB\n", "Cflags field occurs twice in 'P'\n"},
      {"x=${x}\n", "Variable 'x' not defined in 'P'\n"},
      {"Requires: a\nRequires: b\n", "Requires field occurs twice in 'P'\n"},
  };
  diagnostics().want_verbose_errors = true;
  for (const Case& c : cases) {
    clear_output();
    EXPECT_RUN_ENDS(read(c.content), 1);
    std::string expected = c.message;
    // Replaces the first capital P, so a new message must not have one before the placeholder.
    expected.replace(expected.find('P'), 1, dir.path() + "/p.lx");
    EXPECT_EQ(err(), expected) << c.content;
  }
}

// The line each module list starts on, as the physical lines count:
// continued lines, comments, CR LF line ends, and a first empty line.
TEST_F(ReadPackageTest, ModuleListsKeepTheLineTheyStartOn) {
  const struct {
    const char* label;
    std::string content;
    uint32_t requires, requires_private, conflicts;
  } cases[] = {
      {"plain", "Name: p\nVersion: 1\nRequires: a\nConflicts: b\n", 3, 0, 4},
      {"after a continued line and a comment",
       "# comment\nName: p\nDescription: one \\\n two\nVersion: 1 # v\nRequires.private: c\nRequires: \\\n a\n", 7, 6,
       0},
      {"CR LF", "Name: p\r\nVersion: 1\r\n\r\nRequires: a\r\n", 4, 0, 0},
      {"an empty line first", "Name: p\nRequires:\nVersion: 1\nRequires: a\n", 4, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string path = dir.write("lines.lx", c.content);
    // Private lines must be read here, or the line of Requires.private would not be recorded.
    ReaderSwitches switches = ReaderSwitches::every_line();
    PackageFilePtr file = parse_package_file(engine().reader, path.c_str(), switches);
    ASSERT_TRUE(file) << c.label;
    EXPECT_EQ(file->field_lines.requires, c.requires) << c.label;
    EXPECT_EQ(file->field_lines.requires_private, c.requires_private) << c.label;
    EXPECT_EQ(file->field_lines.conflicts, c.conflicts) << c.label;
  }
}

TEST_F(ReadPackageTest, FileDirIsTheDirectoryPart) {
  struct Case {
    std::string path;
    std::string file_dir;
  };
  const std::string base = dir.path();
  dir.write("sub/x.lx", "Name: x\n");
  // All slashes just before the file name are dropped, while doubled ones further up stay as
  // written.
  const Case cases[] = {
      {base + "/sub/x.lx", base + "/sub"},
      {base + "//sub//x.lx", base + "//sub"},
  };
  for (const Case& c : cases) {
    PackageFilePtr file = parse_package_file(engine().reader, c.path.c_str(), {});
    ASSERT_TRUE(file);
    EXPECT_STREQ(file->file_dir, c.file_dir.c_str());
  }
  ASSERT_EQ(chdir((base + "/sub").c_str()), 0);
  PackageFilePtr relative = parse_package_file(engine().reader, "x.lx", {});
  // The working directory belongs to the whole process, so it is moved out of the temporary
  // directory before the assertion that could leave the test early.
  ASSERT_EQ(chdir("/"), 0);
  ASSERT_TRUE(relative);
  EXPECT_STREQ(relative->file_dir, ".");
}

TEST_F(ReadPackageTest, LxFileDirExpandsUnlessDefined) {
  // The expected text has no var line for lxfiledir: the reference is resolved without the name
  // becoming one of the file's variables. A definition in the file wins and is listed.
  EXPECT_EQ(read("Cflags: -I${lxfiledir}/inc\n"), "cflags=CFLAGS_I -I" + dir.path() + "/inc\n");
  EXPECT_EQ(read("lxfiledir=/own\nCflags: -I${lxfiledir}\n"),
            "cflags=CFLAGS_I -I/own\nvar lxfiledir=/own\n");
}

TEST_F(ReadPackageTest, EmptyFileIsReportedButStillAPackage) {
  diagnostics().want_verbose_errors = true;
  {
    clear_output();
    EXPECT_EQ(read(""), "");
    EXPECT_EQ(err(), "Package file '" + dir.path() + "/p.lx' appears to be empty\n");
  }
  // Only a file of no bytes is reported as empty; a blank line or a comment is enough to avoid the
  // message, though the record is just as bare.
  for (const char* content : {"\n", "# only a comment"}) {
    clear_output();
    EXPECT_EQ(read(content), "");
    EXPECT_EQ(err(), "");
  }
}

TEST_F(ReadPackageTest, UnopenableOrUnreadableFilesGiveNone) {
  diagnostics().want_verbose_errors = true;
  {
    clear_output();
    const std::string path = dir.path() + "/missing.lx";
    EXPECT_EQ(read_path(path), "(none)");
    EXPECT_EQ(err(), "Failed to open '" + path + "': No such file or directory\n");
  }
  {
    clear_output();
    // A directory can be opened for reading and fails only when read, so this reaches the read
    // error and not the open error above.
    const std::string path = dir.mkdir("adir.lx");
    EXPECT_EQ(read_path(path), "(none)");
    EXPECT_EQ(err(), "Failed to read '" + path + "': Is a directory\n");
  }
}

// A file there that could not be opened is stamped only where what the
// open saw is sure: as the entry of the directory held open, when that is
// a regular file (a change to it shows in its own stamp or in its
// directory's). Reached through a link, or by its path alone, it is given
// no stamp; nothing there is the open's error.
TEST(FileReaderStampTest, AFileThatCannotBeOpenedIsStampedOnlyAsItsOwnEntry) {
  TempDir dir;
  const std::string file = dir.write("lx/secret.lx", "Name: s\nDescription: s\nVersion: 1\n");
  ASSERT_EQ(symlink(file.c_str(), (dir.path() + "/lx/linked.lx").c_str()), 0);
  const std::string lx = dir.path() + "/lx";
  const int dir_fd = ::open(lx.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir_fd, 0);
  struct stat entry;
  // lstat describes the entry itself without following a link, which is what the stamp of a
  // refused regular file is expected to hold.
  ASSERT_EQ(lstat(file.c_str(), &entry), 0);
  const struct {
    const char* label;
    const char* name;
    bool held;  // opened in the directory held open
    bool refused;  // the open fails with EACCES
    FileStamp expected;
  } cases[] = {
      {"an entry of the directory held open", "secret.lx", true, true, FileStamp::of(entry)},
      {"a link in the directory held open", "linked.lx", true, true, FileStamp::failed(-1)},
      {"a file by its path", "secret.lx", false, true, FileStamp::failed(-1)},
      {"nothing there", "missing.lx", true, false, FileStamp::failed(ENOENT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Output output;
    Diagnostics diagnostics(output);
    GlobalVariables globals;
    using Call = FailingIo::Call;
    // The refusal is simulated because permission bits would not stop a superuser. With Call::none
    // the missing file gives its own ENOENT.
    const FailingIo io(c.refused ? Call::open : Call::none, std::string("/") + c.name, EACCES);
    Reader reader(diagnostics, globals, io);
    const std::string path = lx + "/" + c.name;
    const NameInDir in_dir{dir_fd, lx, c.name};
    // -1 is no errno value, so finding it afterwards shows that the stamp was left untouched.
    FileStamp stamp = FileStamp::failed(-1);
    EXPECT_EQ(parse_package_file(reader, path.c_str(), {}, false, &stamp, nullptr, c.held ? &in_dir : nullptr),
              nullptr);
    EXPECT_EQ(stamp.error, c.expected.error);
    EXPECT_EQ(stamp.ino, c.expected.ino);
    EXPECT_EQ(stamp.ctime_ns, c.expected.ctime_ns);
  }
  ::close(dir_fd);
}

// Outside input: whatever the bytes, the specified result and no crash.

TEST_F(ReadPackageTest, NulByteEndsTheTextItStandsIn) {
  // The line reader keeps NUL bytes, so the text is cut later, within its own line: the Version
  // line after the cut Name is still read. In the last case below, the NUL stands between the
  // backslash and the line end, so nothing is joined and the backslash stays in the value.
  EXPECT_EQ(read(bytes("Name: a\0b\nVersion: 1\0\nDescription: \0x\n")),
            "Name=a\nVersion=1\nDescription=\n");
  EXPECT_EQ(read(bytes("Libs: -la\0 -lb\n")), "libs=LIBS_l -la\n");
  EXPECT_EQ(read(bytes("\0Name: hidden\n")), "");
  EXPECT_EQ(read(bytes("Name: a\\\0\nVersion: 2\n")), "Name=a\\\nVersion=2\n");
}

TEST_F(ReadPackageTest, HighBytesAreOrdinaryText) {
  std::string every_high;
  // The counter is an int because an unsigned char could never exceed 0xff and the loop would not
  // end.
  for (int byte = 0x80; byte <= 0xff; ++byte) every_high += static_cast<char>(byte);
  const std::string fields = read("Name: " + every_high + "\nv" + every_high + "=x\n");
  // The second line leaves no var entry, since high bytes are accepted in a value but not in a
  // variable name.
  EXPECT_EQ(fields, "Name=" + every_high + "\n");
  // A byte like 0xa0 is no blank, so it does not end a keyword's blanks.
  EXPECT_EQ(read("Name\xa0: x\n"), "");
}

TEST_F(ReadPackageTest, BackslashOrReferenceAsLastByte) {
  EXPECT_EQ(read("Description: ends with \\"), "Description=ends with \\\n");
  diagnostics().want_verbose_errors = true;
  clear_output();
  EXPECT_RUN_ENDS(read("Description: ${"), 1);
  EXPECT_EQ(err(), "Variable '' not defined in '" + dir.path() + "/p.lx'\n");
}

TEST_F(ReadPackageTest, UnclosedQuoteInFlagsEndsTheRun) {
  diagnostics().want_verbose_errors = true;
  clear_output();
  EXPECT_RUN_ENDS(read("Cflags: -I\"/opt\n"), 1);
  // rfind from position 0 tests for a prefix; the splitter's own wording after the colon is left
  // open.
  EXPECT_EQ(err().rfind("Couldn't parse Cflags field into an argument vector: ", 0), 0u);
}

TEST_F(ReadPackageTest, HugeLineAndManyLines) {
  const std::string big(50 << 20, 'x');
  // The description adds "Name=" and a line end to the value, 5 + 1 = 6 bytes.
  EXPECT_EQ(read("Name: " + big + "\n").size(), big.size() + 6);

  std::string lines;
  for (int i = 0; i < 1000000; ++i)
    lines += i % 2 ? "unknown: " + std::to_string(i) + "\n" : "# comment \\\n\r\n";
  EXPECT_EQ(read(lines + "Name: end"), "Name=end\n");
}

// Substitution inserts at most kExpansionLimit bytes into one file: up to
// it the file reads, one byte beyond ends the run naming the variable, and
// a file whose variables each double the one before ends at once.
TEST_F(ReadPackageTest, SubstitutionHasABound) {
  const std::string kib = "a=" + std::string(1024, 'x') + "\nName: n\nVersion: 1\nDescription: d\n";
  std::string full = kib;
  // With the limit at 1048576 this makes 1024 variables, each inserting the 1024 bytes of a, so
  // the budget is used up exactly. The URL line still reads because $$ gives a dollar sign without
  // inserting a variable.
  for (size_t i = 0; i < kExpansionLimit / 1024; ++i) full += "b" + std::to_string(i) + "=${a}\n";
  EXPECT_NE(read(full + "URL: $$\n").find("\nURL=$\n"), std::string::npos);
  diagnostics().want_verbose_errors = true;
  const std::string beyond = "Variable 'a' not expanded in '" + dir.path() +
                             "/p.lx': the file's variables would expand to more than 1048576 bytes\n";
  // One more ${a} goes over the limit in a flag field, a text field, a variable and a module list,
  // showing that they all draw on the same budget.
  for (const char* line : {"Cflags: ${a}\n", "URL: ${a}\n", "c=${a}\n",
                                  "Requires: ${a}\n"}) {
    clear_output();
    EXPECT_RUN_ENDS(read(full + line), 1);
    EXPECT_EQ(err(), beyond) << line;
  }
  // a0 has 8 bytes and each later variable is twice as long as the one before, so a16 has 524288.
  // Defining a1 to a16 inserts 16 + 32 + ... + 524288 = 1048560 bytes, just within the limit. The
  // first ${a16} in a17 goes beyond it, so the run ends there, naming a16, long before a39 could
  // grow to 2^42 bytes.
  std::string bomb = "a0=xxxxxxxx\n";
  for (int i = 1; i < 40; ++i) bomb += "a" + std::to_string(i) + "=${a" + std::to_string(i - 1) + "}${a" +
                                       std::to_string(i - 1) + "}\n";
  clear_output();
  EXPECT_RUN_ENDS(read(bomb + "Name: bomb\nVersion: 1\nDescription: d\nCflags: ${a39}\n"), 1);
  EXPECT_EQ(err(), "Variable 'a16' not expanded in '" + dir.path() +
                       "/p.lx': the file's variables would expand to more than 1048576 bytes\n");
}

}  // namespace
}  // namespace lodex::impl
