// lodex-inspect why: for small trees, the whole explanation of each module,
// as a person reads it; "@T@" stands for the tree's directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support/temp_dir.h"
#include "tools/inspect/explanation.h"
#include "tools/inspect/why_text.h"

namespace {

// Checks explanations against real directory trees made for each test. The table cases take their
// text from explain through why_text and compare it whole, with the tree's path written into the
// inputs beforehand and turned back into "@T@" afterwards, so that expected texts do not depend on
// where the tree lies. The tests after the table call explain themselves and compare the facts
// field by field, or count directory reads and file opens through an Io handed in with the setup.
// A case with an unreadable directory runs in a child that takes the id below as both user and
// group, because root passes permission checks.
constexpr uid_t kNobody = 65534;

// The table fills this by position, so a field added in the middle shifts every case; a new one
// belongs at the end, with a default. The name becomes part of the test's name, so it has to be
// unique and made of letters, digits and underscores.
struct WhyCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path in the tree, content
  // A mode without any read bit, such as 0, sends the whole case through why_as_nobody; 0755 does
  // not.
  std::vector<std::pair<std::string, mode_t>> dirs;        // directories made, with their modes
  // When this is empty, LODEX_LIBDIR is left out as well, and the case's own environment has to
  // lead to a search path, as LODEX_TARGET does in the last case.
  std::string search_path;                                 // LODEX_PATH, "@T@" for the tree; empty: none
  std::string modules;
  std::string expected;
  int status = 0;  // 1 when any module fails
  // These reach the cases run through why directly; why_as_nobody takes no definitions, so a case
  // with an unreadable directory cannot depend on them.
  std::vector<std::pair<std::string, std::string>> definitions;  // as --define-variable gives them
  std::vector<std::string> environment;                          // more of it, "@T@" for the tree
};

// Replaces each occurrence of from, which must not be empty: an empty one matches at every
// position and the loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the text just put in, so a replacement that itself contains from is
  // not replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string package(const std::string& name, const std::string& version, const std::string& extra = "") {
  return "Name: " + name + "\nDescription: " + name + " library\nVersion: " + version + "\n" + extra;
}

// The explanation's text and status, for a client of the environment.
std::pair<std::string, int> why(const std::string& modules, const std::vector<std::string>& environment,
                                const std::vector<std::pair<std::string, std::string>>& definitions = {}) {
  lodex::inspect::ClientSetup setup;
  // The given entries stand in for the process's environment entirely, so LODEX_ variables set in
  // the shell that runs the tests do not change the results.
  setup.environment = environment;
  setup.definitions = definitions;
  const auto explanations = lodex::inspect::explain(modules, false, setup);
  // Any failing module makes the status 1, whatever its own status is; one success beside it, as
  // in "m n" style lists, does not bring it back to 0.
  int status = 0;
  for (const auto& facts : explanations)
    if (facts.status != 0) status = 1;
  return {lodex::inspect::why_text(explanations, false), status};
}

// The same, in a child process as nobody when this one is root, so that a
// directory's permissions take effect.
std::pair<std::string, int> why_as_nobody(const std::string& modules, const std::vector<std::string>& environment) {
  // For a user other than root the permissions already take effect, so no child is needed.
  if (getuid() != 0) return why(modules, environment);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {"pipe failed", -1};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    // The group goes first: once the user id is no longer root's, the process may not change its
    // group. If either call fails the child stops, since going on as root would read the locked
    // directory and give a different text.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    const auto [text, status] = why(modules, environment);
    // The status travels as a decimal number on a line of its own before the text, for example
    // "0\n" and then the explanation. The text has newlines too, so the parent splits at the first
    // one.
    const std::string message = std::to_string(status) + "\n" + text;
    size_t done = 0;
    // A write to a pipe may take fewer bytes than offered, so the rest is offered again from where
    // the last one stopped.
    while (done < message.size()) {
      const ssize_t n = write(pipe_fds[1], message.data() + done, message.size() - done);
      if (n <= 0) _exit(125);
      done += static_cast<size_t>(n);
    }
    // Leaves without running exit handlers or flushing the stdio buffers copied from the parent,
    // and without returning into the test runner, which would go on with the remaining tests a
    // second time in the child.
    _exit(0);
  }
  // The parent's copy of the write end has to be closed before reading: while it is open, read
  // does not report the end of the data and the loop below would wait forever.
  close(pipe_fds[1]);
  std::string message;
  char buffer[4096];
  // Everything is read before waitpid. The other way round, a child with more text than the pipe
  // holds would block in write while the parent waits for it to exit.
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  // A child that stopped early or sent no status line gives -1, which matches neither 0 nor 1, so
  // the case fails and shows what did arrive.
  if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0 || message.find('\n') == std::string::npos)
    return {"the child failed: " + message, -1};
  const size_t line_end = message.find('\n');
  return {message.substr(line_end + 1), std::stoi(message.substr(0, line_end))};
}

class WhyTest : public testing::TestWithParam<WhyCase> {};

// The order matters: files are written first, then directories get their modes, then the
// explanation runs, and the modes are opened up again before the comparisons. Both comparisons are
// EXPECTs, so a wrong text does not hide a wrong status.
TEST_P(WhyTest, Explanation) {
  const WhyCase& c = GetParam();
  TempDir tree;
  // The child running as nobody has to pass through the tree's top directory to reach anything in
  // it, so others need access to it.
  chmod(tree.path().c_str(), 0755);
  // Contents are expanded as well as paths of the environment, because a target profile names its
  // search directory by full path ("Path: @T@/lx").
  for (const auto& [path, content] : c.files) tree.write(path, replaced(content, "@T@", tree.path()));
  bool unreadable = false;
  for (const auto& [dir, mode] : c.dirs) {
    // The mode is set by chmod, which the process's umask does not alter.
    chmod(tree.mkdir(dir).c_str(), mode);
    unreadable = unreadable || (mode & 0444) == 0;
  }
  // No search path: a target profile's.
  std::vector<std::string> environment;
  // No case creates libdir, so each case with a search path expects it as the last numbered
  // directory, reported as not existing. A case that made one would have to expect its contents
  // instead.
  if (!c.search_path.empty())
    environment = {"LODEX_PATH=" + replaced(c.search_path, "@T@", tree.path()),
                   "LODEX_LIBDIR=" + tree.path() + "/libdir"};
  for (const std::string& entry : c.environment) environment.push_back(replaced(entry, "@T@", tree.path()));
  const auto [text, status] =
      unreadable ? why_as_nobody(c.modules, environment) : why(c.modules, environment, c.definitions);
  // Done before the tree goes out of scope: a directory with mode 0 can be neither listed nor
  // emptied by a user other than root.
  for (const auto& [dir, mode] : c.dirs) chmod((tree.path() + "/" + dir).c_str(), 0755);
  EXPECT_EQ(replaced(text, tree.path(), "@T@"), c.expected);
  EXPECT_EQ(status, c.status);
}

const WhyCase kCases[] = {
    {"NotFoundWithNearNames",
     {{"lx/gtk+-4.0.lx", package("gtk+-4.0", "4.8.3")},
      {"lx/libpng16.lx", package("libpng16", "1.6.39")},
      {"lx/zlib.lx", package("zlib", "1.2.13")}},
     {},
     "@T@/lx",
     "gtk4 libpng",
     "gtk4: not found: no gtk4.lx in the search path\n"
     "  lodex: Package gtk4 was not found in the lodex search path.\n"
     "  lodex: Perhaps you should add the directory containing `gtk4.lx'\n"
     "  lodex: to the LODEX_PATH environment variable\n"
     "  lodex: No package 'gtk4' found\n"
     "  search path for gtk4:\n"
     "    1. @T@/lx  (LODEX_PATH): nothing for gtk4\n"
     "    2. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n"
     "  did you mean: gtk+-4.0?\n"
     "\n"
     "libpng: not found: no libpng.lx in the search path\n"
     "  lodex: Package libpng was not found in the lodex search path.\n"
     "  lodex: Perhaps you should add the directory containing `libpng.lx'\n"
     "  lodex: to the LODEX_PATH environment variable\n"
     "  lodex: No package 'libpng' found\n"
     "  search path for libpng:\n"
     "    1. @T@/lx  (LODEX_PATH): nothing for libpng\n"
     "    2. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n"
     "  did you mean: libpng16?\n",
     1,
     {},
     {}},
    {"FoundButTooOld",
     {{"lx/a.lx", package("a", "1.0", "URL: https://example.org/a\n")}, {"old/a.lx", package("a", "3.0")}},
     {},
     "@T@/lx:@T@/old",
     "a >= 2",
     "a >= 2: version 1.0 found, a >= 2 asked\n"
     "  lodex: Requested 'a >= 2' but version of a is 1.0\n"
     "  lodex: You may find new versions of a at https://example.org/a\n"
     "  search path for a:\n"
     "    1. @T@/lx  (LODEX_PATH)\n"
     "         a.lx  version 1.0  (chosen)\n"
     "    2. @T@/old  (LODEX_PATH)\n"
     "         a.lx  version 3.0  (shadowed by @T@/lx/a.lx)\n"
     "    3. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n",
     1,
     {},
     {}},
    {"FailureThreeRequirementsDeep",
     {{"lx/app.lx", "# the application\n\n" + package("app", "1.0", "Requires: \\\n  gui >= 1\n")},
      {"lx/gui.lx", package("gui", "1.2", "Cflags: -I/gui\nRequires.private: draw, text\n")},
      {"lx/draw.lx", package("draw", "0.5", "Requires: pixels >= 3\n")},
      {"lx/text.lx", package("text", "1")},
      {"more/pixels.lx", package("pixels", "2.0")}},
     {},
     "@T@/lx:@T@/more",
     "app",
     "app: draw requires pixels >= 3, but version 2.0 is found\n"
     "  lodex: Package 'draw' requires 'pixels >= 3' but version of pixels is 2.0\n"
     "  chain:\n"
     "    @T@/lx/app.lx:6: app 1.0 requires gui >= 1\n"
     "    @T@/lx/gui.lx:5: gui 1.2 requires (privately) draw\n"
     "    @T@/lx/draw.lx:4: draw 0.5 requires pixels >= 3\n"
     "  search path for pixels:\n"
     "    1. @T@/lx  (LODEX_PATH): nothing for pixels\n"
     "    2. @T@/more  (LODEX_PATH)\n"
     "         pixels.lx  version 2.0  (chosen)\n"
     "    3. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n",
     1,
     {},
     {}},
    {"RequirementNotFound",
     {{"lx/app.lx", package("app", "1.0", "Requires: gui\n")},
      {"lx/gui.lx", package("gui", "1.2", "Requires: libdraw\n")},
      {"lx/draw.lx", package("draw", "0.5")}},
     {},
     "@T@/lx",
     "app",
     "app: libdraw, required by gui, is not in the search path\n"
     "  lodex: Package libdraw was not found in the lodex search path.\n"
     "  lodex: Perhaps you should add the directory containing `libdraw.lx'\n"
     "  lodex: to the LODEX_PATH environment variable\n"
     "  lodex: Package 'libdraw', required by 'gui', not found\n"
     "  chain:\n"
     "    @T@/lx/app.lx:4: app 1.0 requires gui\n"
     "    @T@/lx/gui.lx:4: gui 1.2 requires libdraw\n"
     "  search path for libdraw:\n"
     "    1. @T@/lx  (LODEX_PATH): nothing for libdraw\n"
     "    2. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n"
     "  did you mean: draw?\n",
     1,
     {},
     {}},
    {"Conflict",
     {{"lx/x.lx", package("x", "1", "Conflicts: z < 2\nRequires: y\n")},
      {"lx/y.lx", package("y", "1.1", "Requires: z\n")},
      {"lx/z.lx", package("z", "1.5")}},
     {},
     "@T@/lx",
     "x",
     "x: x conflicts with z < 2, and z 1.5 is among its requirements\n"
     "  lodex: Version 1.5 of z creates a conflict.\n"
     "  lodex: (z < 2 conflicts with x 1)\n"
     "  chain:\n"
     "    @T@/lx/x.lx:4: x 1 conflicts with z < 2\n"
     "    z comes in through x -> y -> z\n"
     "  search path for z:\n"
     "    1. @T@/lx  (LODEX_PATH)\n"
     "         z.lx  version 1.5  (chosen)\n"
     "    2. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n",
     1,
     {},
     {}},
    {"ShadowedFile",
     {{"one/s.lx", package("s", "1.0", "Requires: t >= 1, u\nRequires.private: v\n")},
      {"two/s.lx", package("s", "2.0")},
      {"one/t.lx", package("t", "1")}, {"one/u.lx", package("u", "1")}, {"one/v.lx", package("v", "1")}},
     {},
     "@T@/one:@T@/two",
     "s",
     "s: found s 1.0 in @T@/one/s.lx\n"
     "  requires: t >= 1, u\n"
     "  requires privately: v\n"
     "  search path for s:\n"
     "    1. @T@/one  (LODEX_PATH)\n"
     "         s.lx  version 1.0  (chosen)\n"
     "    2. @T@/two  (LODEX_PATH)\n"
     "         s.lx  version 2.0  (shadowed by @T@/one/s.lx)\n"
     "    3. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n",
     0,
     {},
     {}},
    {"UninstalledVariantPreferred",
     {{"lx/u.lx", package("u", "1.0")}, {"lx/u-uninstalled.lx", package("u", "1.1")}},
     {},
     "@T@/lx",
     "u",
     "u: found u 1.1 in @T@/lx/u-uninstalled.lx\n"
     "  search path for u:\n"
     "    1. @T@/lx  (LODEX_PATH)\n"
     "         u-uninstalled.lx  version 1.1  (chosen)\n"
     "         u.lx  version 1.0  (shadowed by @T@/lx/u-uninstalled.lx)\n"
     "    2. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n",
     0,
     {},
     {}},
    {"UnreadableAndMissingDirectories",
     {{"lx/s.lx", package("s", "1.0")}},
     {{"locked", 0}, {"empty", 0755}},
     "@T@/missing:@T@/locked:@T@/empty:@T@/lx/s.lx:@T@/lx",
     "s",
     "s: found s 1.0 in @T@/lx/s.lx\n"
     "  search path for s:\n"
     "    1. @T@/missing  (LODEX_PATH): the directory does not exist\n"
     "    2. @T@/locked  (LODEX_PATH): the directory cannot be read\n"
     "    3. @T@/empty  (LODEX_PATH): the directory is empty\n"
     "    4. @T@/lx/s.lx  (LODEX_PATH): not a directory\n"
     "    5. @T@/lx  (LODEX_PATH)\n"
     "         s.lx  version 1.0  (chosen)\n"
     "    6. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n",
     0,
     {},
     {}},
    {"MissingFieldAndOtherEntries",
     {{"lx/m.lx", "Name: m\nVersion: 1\n"}, {"lx/n.lx/.keep", ""}},
     {},
     "@T@/lx",
     "m n",
     "m: @T@/lx/m.lx has no Description: field\n"
     "  lodex: Package 'm' has no Description: field\n"
     "  search path for m:\n"
     "    1. @T@/lx  (LODEX_PATH)\n"
     "         m.lx  version 1  (chosen)\n"
     "    2. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n"
     "\n"
     "n: not found: no n.lx in the search path\n"
     "  lodex: Package n was not found in the lodex search path.\n"
     "  lodex: Perhaps you should add the directory containing `n.lx'\n"
     "  lodex: to the LODEX_PATH environment variable\n"
     "  lodex: No package 'n' found\n"
     "  search path for n:\n"
     "    1. @T@/lx  (LODEX_PATH)\n"
     "         n.lx  not a regular file\n"
     "    2. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n",
     1,
     {},
     {}},
    // Files are read again with the run's own variables.
    {"FilesReadWithTheRunsVariables",
     {{"lx/a.lx", package("a", "${v}", "Cflags: -I${myinc}\n")}, {"more/a.lx", package("a", "${v}.1")}},
     {},
     "@T@/lx:@T@/more",
     "a",
     "a: found a 2 in @T@/lx/a.lx\n"
     "  search path for a:\n"
     "    1. @T@/lx  (LODEX_PATH)\n"
     "         a.lx  version 2  (chosen)\n"
     "    2. @T@/more  (LODEX_PATH)\n"
     "         a.lx  version 2.1  (shadowed by @T@/lx/a.lx)\n"
     "    3. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n",
     0,
     {{"myinc", "/x"}, {"v", "2"}},
     {}},
    // A file the reader refuses: the line and the reason, for the file
    // chosen and for one it shadows.
    {"RefusedFiles",
     {{"lx/d.lx", package("d", "1", "Cflags: -I/d\n# more\nVersion: 2\n")},
      {"more/d.lx", "x=1\n" + package("d", "3", "x=2\n")}},
     {},
     "@T@/lx:@T@/more",
     "d",
     "d: the package file @T@/lx/d.lx cannot be used\n"
     "  lodex: Version field occurs twice in '@T@/lx/d.lx'\n"
     "  search path for d:\n"
     "    1. @T@/lx  (LODEX_PATH)\n"
     "         d.lx  refused at line 6: Version field occurs twice in '@T@/lx/d.lx'  (chosen)\n"
     "    2. @T@/more  (LODEX_PATH)\n"
     "         d.lx  refused: Duplicate definition of variable 'x' in '@T@/more/d.lx'  (shadowed by @T@/lx/d.lx)\n"
     "    3. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n",
     1,
     {},
     {}},
    {"TheVirtualPackage",
     {},
     {},
     "@T@/lx",
     "lodex",
     "lodex: found lodex 1.0.0, which lodex itself provides\n"
     "  search path for lodex:\n"
     "    1. @T@/lx  (LODEX_PATH): the directory does not exist\n"
     "    2. @T@/libdir  (LODEX_LIBDIR): the directory does not exist\n",
     0,
     {},
     {}},
    // A target profile's Define set again by the caller: the run says so.
    {"ProfileDefineSetAgain",
     {{"t/board.lxtarget", "Path: @T@/lx\nDefine: vendor=acme\n"}, {"lx/b.lx", package("b", "1")}},
     {},
     "",
     "b",
     "b: lodex cannot answer for it\n"
     "  lodex: Variable 'vendor' defined twice globally: @T@/t/board.lxtarget:2 defines it, and "
     "lodex_client_define_variable again\n"
     "  target: board, profile @T@/t/board.lxtarget\n"
     "  search path for b:\n"
     "    1. @T@/lx  (target profile)\n"
     "         b.lx  version 1\n",
     1,
     {{"vendor", "other"}},
     {"LODEX_TARGET=board", "LODEX_TARGET_PATH=@T@/t"}},
};

// Each case is listed under its own name instead of its index, for example
// Trees/WhyTest.Explanation/Conflict, so it can be picked with a filter and keeps its name when
// the table is reordered.
INSTANTIATE_TEST_SUITE_P(Trees, WhyTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WhyCase>& info) { return std::string(info.param.name); });

// Counts the entries read from directories, and the package files opened.
class CountingIo : public lodex::impl::Io {
 public:
  // Counts calls, not files: ".", ".." and the final call that returns null count too, so reading
  // a directory of 400 files to its end adds 403.
  struct dirent* readdir(DIR* dir) const override {
    entries_read++;
    return Io::readdir(dir);
  }
  int open(const char* path, int flags, mode_t mode) const override {
    const std::string opening = path;
    // The length test comes first because size() - 3 would wrap around for a shorter path.
    // Attempts are counted whether or not the open succeeds, and a ".lxtarget" file does not
    // match.
    if (opening.size() > 3 && opening.compare(opening.size() - 3, 3, ".lx") == 0) package_files_opened++;
    return Io::open(path, flags, mode);
  }
  // The overridden calls are const and the setup holds a pointer to a const Io, so the counters
  // have to be mutable.
  mutable int entries_read = 0;
  mutable int package_files_opened = 0;
};

// Many modules of a large directory: the directory is not read again for
// each, found or not, and each file is opened by the runs only (by the
// answer to all of them, which fails here, then by each module's): the file
// an answer took is described as the run read it.
TEST(WhyCostTest, ManyModulesOfALargeDirectory) {
  TempDir tree;
  const int files = 400, asked = 100;
  for (int i = 0; i < files; ++i)
    tree.write("lx/m" + std::to_string(i) + ".lx", package("m" + std::to_string(i), "1"));
  std::string modules;
  // Names that exist and names that do not alternate, 200 modules in all, so explanations[0] is m0
  // and explanations[1] is nosuch0.
  for (int i = 0; i < asked; ++i) modules += " m" + std::to_string(i) + " nosuch" + std::to_string(i);
  CountingIo io;
  lodex::inspect::ClientSetup setup;
  setup.environment = {"LODEX_PATH=" + tree.path() + "/lx", "LODEX_LIBDIR="};
  setup.io = &io;
  const auto explanations = lodex::inspect::explain(modules, false, setup);
  ASSERT_EQ(explanations.size(), 2u * asked);
  EXPECT_EQ(explanations[0].found_file, tree.path() + "/lx/m0.lx");
  EXPECT_EQ(explanations[1].failure.kind, lodex::impl::Failure::Kind::not_found);
  // The names of the directory for the names not found, once; a few
  // entries for each module else.
  EXPECT_LE(io.entries_read, files + 2 + 8 * 2 * asked);
  // That is 200: each of the 100 files that exist is opened once by the joint answer and once by
  // its module's own. A third open would mean that the chosen file is read again just to describe
  // it.
  EXPECT_EQ(io.package_files_opened, 2 * asked);
  // All found: one answer to all of them, which opens each file once.
  io.package_files_opened = 0;
  std::string found;
  for (int i = 0; i < asked; ++i) found += " m" + std::to_string(i);
  const auto together = lodex::inspect::explain(found, false, setup);
  ASSERT_EQ(together.size(), static_cast<size_t>(asked));
  for (int i = 0; i < asked; ++i) {
    EXPECT_EQ(together[i].status, 0);
    EXPECT_EQ(together[i].found_file, tree.path() + "/lx/m" + std::to_string(i) + ".lx");
    EXPECT_EQ(together[i].asked, "m" + std::to_string(i));
  }
  // 100 opens also show that the joint answer was used: falling back to one run for each module
  // would open every file a second time and give 200.
  EXPECT_EQ(io.package_files_opened, asked);
}

// Modules explained from one answer to all of them say what each alone
// would: the same facts, module by module.
TEST(WhyTogetherTest, OneAnswerForAllExplainsAsEachAlone) {
  TempDir tree;
  tree.write("lx/a.lx", package("a", "1.2", "Requires: b >= 1, c\n"));
  tree.write("lx/b.lx", package("b", "2"));
  tree.write("lx/c.lx", package("c", "3", "Requires.private: b\n"));
  tree.write("lx/d.lx", package("d", "4"));
  // Beside d.lx this gives d two entries in the directory, with the uninstalled one taken, so the
  // joint answer has to lead to version 4.1 for d just as the single one does.
  tree.write("lx/d-uninstalled.lx", package("d", "4.1"));
  lodex::inspect::ClientSetup setup;
  setup.environment = {"LODEX_PATH=" + tree.path() + "/lx", "LODEX_LIBDIR="};
  for (bool static_libs : {false, true}) {
    // The list mixes commas and spaces, has a version comparison, and names a twice. The repeated
    // module must get an explanation of its own, which makes five, and b is both asked for and
    // required by others.
    const auto together = lodex::inspect::explain("a, c >= 3 b d a", static_libs, setup);
    ASSERT_EQ(together.size(), 5u);
    const char* const alone[] = {"a", "c >= 3", "b", "d", "a"};
    for (size_t i = 0; i < 5; ++i) {
      const auto one = lodex::inspect::explain(alone[i], static_libs, setup);
      // An ASSERT, since one[0] is used in the lines below.
      ASSERT_EQ(one.size(), 1u);
      EXPECT_EQ(together[i].asked, one[0].asked);
      EXPECT_EQ(together[i].status, one[0].status);
      EXPECT_EQ(together[i].found_file, one[0].found_file) << alone[i];
      EXPECT_EQ(together[i].found_version, one[0].found_version) << alone[i];
      EXPECT_EQ(together[i].requires.size(), one[0].requires.size()) << alone[i];
      EXPECT_EQ(together[i].subject, one[0].subject) << alone[i];
      EXPECT_EQ(together[i].search.size(), one[0].search.size()) << alone[i];
      // The sizes were compared with EXPECT, which lets the test go on after a mismatch, so k is
      // kept within both lists.
      for (size_t k = 0; k < together[i].search.size() && k < one[0].search.size(); ++k)
        EXPECT_EQ(together[i].search[k].entries.size(), one[0].search[k].entries.size()) << alone[i];
    }
  }
}

// A failing chain: each file of it read once, by the run itself, which
// gives the lines of its requirements, whatever the chain's length.
TEST(WhyCostTest, EachFileOfADeepChainIsReadOnce) {
  TempDir tree;
  const int depth = 300;
  // Each package requires the next, and the last one, c299, requires c300, which is not written.
  // The answer therefore fails at the far end, and the chain has 300 steps, c0 to c299.
  for (int i = 0; i < depth; ++i)
    tree.write("lx/c" + std::to_string(i) + ".lx",
               package("c" + std::to_string(i), "1", "Requires: c" + std::to_string(i + 1) + "\n"));
  CountingIo io;
  lodex::inspect::ClientSetup setup;
  setup.environment = {"LODEX_PATH=" + tree.path() + "/lx", "LODEX_LIBDIR="};
  setup.io = &io;
  const auto explanations = lodex::inspect::explain("c0", false, setup);
  ASSERT_EQ(explanations.size(), 1u);
  ASSERT_EQ(explanations[0].chain.size(), static_cast<size_t>(depth));
  // Requires is the first line after package's three, hence 4 in every file, the last step
  // included, whose requirement is the one not found.
  for (const auto& step : explanations[0].chain) EXPECT_EQ(step.line, 4) << step.file;
  // One open for each file of the chain: the line numbers come with the answer, and the name not
  // found, c300, has no file to open. Reading files again to find the lines would raise the count.
  EXPECT_EQ(io.package_files_opened, depth);
}

}  // namespace
