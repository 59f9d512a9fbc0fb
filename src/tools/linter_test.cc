/*
 * Tests the package file checks by giving lint_package_file short texts and comparing line, kind
 * and wording of what it returns. A table covers the checks that need little more than the text.
 * The later tests build small trees in a temporary directory for the checks that ask the file
 * system: search path, licence file, place of the prefix and installed libraries. One of them
 * swaps in an Io whose stat fails for chosen paths, to show that the checks go through the
 * options.
 */
#include "tools/linter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "reader/flag_fields.h"
#include "test_support/temp_dir.h"
#include "reader/shell_words.h"

namespace lodex::impl {
namespace {

const std::string kHead = "Name: good\nVersion: 1.0\nDescription: a good package\n";

// Turns each problem into "LINE: error: ..." or "LINE: warning: ..."; a note would also come out
// as a warning. The path serves as a name and a place, and no file has to exist there, since the
// content is passed in.
std::vector<std::string> lint(const std::string& content, const LintOptions& options = {}) {
  std::vector<std::string> lines;
  for (const LineProblem& problem : lint_package_file("/pkgs/p.lx", content, options))
    lines.push_back(std::to_string(problem.line) + (problem.error ? ": error: " : ": warning: ") + problem.message);
  return lines;
}

// Asks the splitter itself for its message, so the expected text does not depend on its exact
// wording. The result of the call is not needed, because the text given is one that fails.
std::string glib_message(const std::string& text) {
  std::vector<std::string_view> words;
  std::vector<std::string> storage;
  std::string message;
  split_shell_words(text, words, storage, message);
  return message;
}

// Forty lines, each variable twice the one before.
std::string bomb() {
  std::string text = "a0=xxxxxxxx\n";
  for (int i = 1; i < 40; ++i)
    text += "a" + std::to_string(i) + "=${a" + std::to_string(i - 1) + "}${a" + std::to_string(i - 1) + "}\n";
  return text + kHead + "Cflags: ${a39}\n";
}

// The whole list is compared, so a case also fails on a problem too many. Where no error is
// expected, the text has passed through lodex's own reader as well, which must accept it.
TEST(LinterTest, SmallBadFiles) {
  struct Case {
    const char* label;
    std::string content;
    std::vector<std::string> lines;
  };
  // Expected lines are sorted by line and, within a line, in the order the checks run: for /home
  // in Cflags the "points into" warning comes before the one about the absolute path. The NUL
  // bytes are added as single characters, because a plain string literal would end at the first
  // one when it is appended.
  const std::vector<Case> cases = {
      {"clean", "prefix=/usr\nlibdir=${prefix}/lib\n" + kHead + "Libs: -L${libdir} -lgood\n", {}},
      {"fields missing",
       "Name: x\n",
       {"1: error: there is no Version field, which lodex needs",
        "1: error: there is no Description field, which lodex needs"}},
      {"field twice", kHead + "Name: again\n", {"4: error: Name is given twice (first on line 1)"}},
      {"Libs twice, the first empty", kHead + "Libs:\nLibs: -la\n", {"5: error: Libs is given twice (first on line 4)"}},
      {"Cflags again after an empty one is fine", kHead + "Cflags:\nCflags: -DX\n", {}},
      {"Requires again after an empty one is fine", kHead + "Requires:\nRequires: a\n", {}},
      {"variable twice", "a=1\n" + kHead + "a=2\n", {"5: error: the variable 'a' is defined twice (first on line 1)"}},
      {"undefined variable",
       kHead + "Cflags: -I${includedir}/good\n",
       {"4: error: the variable 'includedir' is used in Cflags but not defined before"}},
      {"variable defined after its use",
       kHead + "URL: ${site}\nsite=https://example.org\n",
       {"4: error: the variable 'site' is used in URL but not defined before"}},
      {"operator without version",
       kHead + "Requires: foo >=\n",
       {"4: error: the operator '>=' after 'foo' in Requires has no version"}},
      {"unknown operator",
       kHead + "Conflicts: foo == 2\n",
       {"4: error: unknown version operator '==' after 'foo' in Conflicts"}},
      {"comma too many", kHead + "Requires: a, b,\n", {"4: error: an empty package name in Requires (a comma too many?)"}},
      {"unbalanced quote",
       kHead + "Cflags: -DNAME=\"good\n",
       {"4: error: Cflags cannot be split into arguments: " + glib_message("-DNAME=\"good")}},
      {"linker flags in Cflags",
       kHead + "Cflags: -lgood -Lfoo\n",
       {"4: warning: the linker flag '-lgood' is in Cflags; it belongs in Libs",
        "4: warning: the linker flag '-Lfoo' is in Cflags; it belongs in Libs"}},
      {"compiler flag in Libs",
       "includedir=/usr/include\n" + kHead + "Libs: -I${includedir} -lgood\n",
       {"5: warning: the compiler flag '-I/usr/include' is in Libs; it belongs in Cflags"}},
      {"absolute path written out",
       kHead + "Libs: -L/opt/good/lib -lgood\n",
       {"4: warning: the absolute path in '-L/opt/good/lib' does not go through a variable: the file cannot be "
        "moved with --define-variable=prefix=..."}},
      {"private library also public",
       kHead + "Libs: -lgood -lz\nLibs.private: -lz -lm\n",
       {"5: warning: Libs.private names -lz, which Libs names too (line 4)"}},
      {"staging directory",
       "prefix=/tmp/stage/usr\n" + kHead,
       {"1: warning: the variable 'prefix' points into /tmp, a build or temporary directory: /tmp/stage/usr"}},
      {"home directory",
       "prefix=/usr\n" + kHead + "Cflags: -I/home/me/src/good\n",
       {"5: warning: Cflags points into /home, a build or temporary directory: /home/me/src/good",
        "5: warning: the absolute path in '-I/home/me/src/good' does not go through a variable: the file cannot "
        "be moved with --define-variable=prefix=..."}},
      {"build root",
       "prefix=/rpmbuild/BUILDROOT/good-1.0/usr\n" + kHead,
       {"1: warning: the variable 'prefix' points into a staging directory (/BUILDROOT/)"}},
      {"libdir outside the prefix",
       "prefix=/opt/good\nlibdir=/usr/lib\nincludedir=${prefix}/include\n" + kHead,
       {"2: warning: libdir (/usr/lib) does not lie under prefix (/opt/good): --define-variable=prefix=... does "
        "not move it"}},
      {"pre-release sorting after its release",
       "Name: good\nVersion: 1.0-rc1\nDescription: d\n",
       {"2: warning: the version 1.0-rc1 compares newer than 1.0 (lodex has no pre-release rule): '>= 1.0' "
        "accepts it"}},
      {"a plain version", "Name: good\nVersion: 2.4.1\nDescription: d\n", {}},
      {"trailing white space",
       "Name: good \nVersion: 1.0\nDescription: d\t\n",
       {"1: warning: trailing white space in a value", "3: warning: trailing white space in a value"}},
      {"a comment after a value", "Name: good # the name\nVersion: 1.0\nDescription: d\n", {}},
      {"keyword in the wrong case",
       kHead + "cflags: -DX\n",
       {"4: warning: 'cflags' is no keyword (Cflags is): lodex ignores the line"}},
      {"an absolute libdir joined onto the prefix",
       "prefix=/usr\nlibdir=${prefix}//usr/lib/x86_64-linux-gnu\n" + kHead,
       {"2: warning: the variable 'libdir' is /usr//usr/lib/x86_64-linux-gnu: an absolute directory joined onto "
        "another; write the directory alone (libdir=@libdir@ in a template, not ${prefix}/@libdir@)"}},
      {"the prefix in a directory twice",
       "prefix=/usr\nincludedir=${prefix}/usr/include\n" + kHead,
       {"2: warning: the variable 'includedir' is /usr/usr/include, with the prefix /usr in it twice: an absolute "
        "directory joined onto ${prefix}? Write the directory alone (includedir=@includedir@ in a template)"}},
      {"a doubled slash after a trailing one harms nothing",
       "dir=/usr/include/x86_64-linux-gnu/\nsub=${dir}/ImageMagick-6\n" + kHead, {}},
      {"a NUL byte cuts a line short",
       kHead + "Cflags: -DA" + '\0' + " -DB\n# a comment" + '\0' + " cuts nothing\nURL: a\\#b" + '\0' + "c\n",
       {"4: warning: a NUL byte cuts the line short: lodex reads nothing of it after that byte",
        "6: warning: a NUL byte cuts the line short: lodex reads nothing of it after that byte"}},
      {"variables that double each line",
       bomb(),
       {"18: error: the variable 'a16' is not expanded in the variable 'a17': the file's variables would expand to "
        "more than 1048576 bytes, and lodex refuses the file"}},
      {"continued line keeps its number",
       "Name: good\nDescription: one \\\n two\nVersion: 1\nCflags: ${nothing}\n",
       {"5: error: the variable 'nothing' is used in Cflags but not defined before"}},
  };
  // The label is printed with a failure, since all cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(lint(c.content), c.lines) << c.label;
}

TEST(LinterTest, UninstalledFilesMayPointIntoTheirBuildTree) {
  // Both the variable and the expanded Libs point into /home. Libs gets no warning about an
  // absolute path, as the path is written through ${builddir}.
  const std::string content = "builddir=/home/me/src/good/_build\n" + kHead + "Libs: -L${builddir} -lgood\n";
  EXPECT_EQ(lint(content).size(), 2u);  // the variable and Libs
  std::vector<std::string> lines;
  // The same bytes under a name ending in -uninstalled.lx: check_paths then returns at once, and
  // both warnings are gone.
  for (const LineProblem& problem : lint_package_file("/home/me/src/good/good-uninstalled.lx", content, {}))
    lines.push_back(problem.message);
  EXPECT_EQ(lines, std::vector<std::string>{});
}

TEST(LinterTest, RequiredPackagesInTheSearchPath) {
  TempDir dir;
  dir.write("lib/there.lx", "Name: there\n");
  // Found only through the second suffix that in_search_path tries.
  dir.write("lib/built-uninstalled.lx", "Name: built\n");
  LintOptions options;
  options.check_search_path = true;
  // The second directory does not exist. That is no problem of its own; the lookups in it just
  // fail.
  options.search_dirs = {dir.path() + "/lib", dir.path() + "/missing"};
  // "there" is found as a .lx file, "built" as an uninstalled one, and "lodex" needs no file. The
  // version after "there" plays no part in the search. Conflicts is searched like the other two
  // fields.
  EXPECT_EQ(lint(kHead + "Requires: there >= 1, built, lodex\nRequires.private: gone\nConflicts: old\n", options),
            (std::vector<std::string>{
                "5: error: Requires.private names 'gone', which is not in the search path",
                "6: error: Conflicts names 'old', which is not in the search path",
            }));
  // Near names of one not found.
  options.known_names = {"there", "built", "libthere"};
  // Only "there" is near enough to "thre" to be offered; the other known names are left out of the
  // message.
  EXPECT_EQ(lint(kHead + "Requires: thre\n", options),
            std::vector<std::string>{
                "4: error: Requires names 'thre', which is not in the search path (near names: there)"});
  // Without --search-path, names are not looked for.
  EXPECT_EQ(lint(kHead + "Requires: gone\n"), std::vector<std::string>{});
}

// The system's calls, but stat fails with EIO for the paths that end so.
class FailingStat : public Io {
 public:
  explicit FailingStat(std::string tail) : tail_(std::move(tail)) {}
  // Only stat is replaced, so the other calls, such as realpath, still reach the system. It fails
  // as the real call does, with -1 and errno set.
  int stat(const char* path, struct stat* info) const override {
    const std::string text(path);
    // The length is compared first, because the subtraction is unsigned and would wrap round for a
    // path shorter than the tail.
    if (text.size() >= tail_.size() && text.compare(text.size() - tail_.size(), tail_.size(), tail_) == 0) {
      errno = EIO;
      return -1;
    }
    return Io::stat(path, info);
  }

 private:
  std::string tail_;
};

// What the checks ask of the file system they ask through the options' Io:
// a required package or a licence file that cannot be looked at counts as
// not there, while the rest stays as it is.
TEST(LinterTest, FilesLookedAtThroughTheOptionsIo) {
  TempDir dir;
  dir.write("lib/there.lx", "Name: there\n");
  dir.write("lib/other.lx", "Name: other\n");
  dir.write("pkgs/COPYING", "text\n");
  const std::string content = kHead + "Requires: there, other\nLicense.file: COPYING\n";
  LintOptions options;
  options.check_search_path = true;
  options.search_dirs = {dir.path() + "/lib"};
  // Changes only the Io in the shared options and leaves the search path as it is. A null pointer
  // means the system's own calls.
  auto lint_with = [&](const Io* io) {
    options.io = io;
    std::vector<std::string> lines;
    for (const LineProblem& problem : lint_package_file(dir.path() + "/pkgs/p.lx", content, options))
      lines.push_back(std::to_string(problem.line) + ": " + problem.message);
    return lines;
  };
  // With the system's calls there is nothing to report, so the problems below can only come from
  // the failing stat.
  EXPECT_EQ(lint_with(nullptr), std::vector<std::string>{});
  // The '/' in each tail ties it to a whole file name, so "there.lx" is still found when
  // "/other.lx" fails. Both objects must live through the calls below, as the options hold only a
  // pointer.
  const FailingStat package("/other.lx"), licence("/COPYING");
  EXPECT_EQ(lint_with(&package),
            std::vector<std::string>{"4: Requires names 'other', which is not in the search path"});
  // The licence file is looked for beside the package file, so the message has its full path in
  // the pkgs directory.
  EXPECT_EQ(lint_with(&licence), std::vector<std::string>{"5: License.file names '" + dir.path() +
                                                          "/pkgs/COPYING', which is not a file here"});
}

// A prefix written out where the file's own place would give it: a note,
// not a warning.
TEST(LinterTest, PrefixTheFilesPlaceGivesIsANote) {
  TempDir dir;
  const std::string file = dir.path() + "/sdk/lib/lodex/p.lx";
  // The file can be empty because its content is passed in. It is written so that its directory
  // exists, without which the path could not be resolved and there would be no note.
  dir.write("sdk/lib/lodex/p.lx", "");
  const std::string content = "prefix=" + dir.path() + "/sdk\n" + kHead;
  std::vector<std::string> notes;
  // Keeps only the notes: the temporary directory may itself lie under /tmp, which brings a
  // "points into" warning for the prefix.
  for (const LineProblem& problem : lint_package_file(file, content, {}))
    if (problem.note) notes.push_back(std::to_string(problem.line) + ": " + problem.message);
  // From sdk/lib/lodex one step up is sdk/lib and the second is sdk, the prefix, hence two "/.."
  // after ${lxfiledir}.
  EXPECT_EQ(notes, std::vector<std::string>{"1: the prefix " + dir.path() +
                                            "/sdk is where this file lies: prefix=${lxfiledir}/../.. gives it from "
                                            "the file's place, and the installed tree can then be moved"});
  // The directory "elsewhere" was not made, so it cannot be resolved and no note may come,
  // whatever warnings there are.
  for (const LineProblem& problem : lint_package_file(dir.path() + "/elsewhere/p.lx", content, {}))
    EXPECT_FALSE(problem.note) << problem.message;
}

// Against what is installed: directories, and library files for -l.
TEST(LinterTest, InstalledDirectoriesAndLibraries) {
  TempDir dir;
  dir.write("p/lib/libthere.so", "");
  dir.write("p/include/x.h", "");
  // Lies under "root", which the last part of this test uses as the sysroot.
  dir.write("root/q/lib/libroot.so", "");
  LintOptions options;
  options.check_installed = true;
  const std::string prefix = dir.path() + "/p";
  const std::string content = "prefix=" + prefix + "\n" + kHead +
                              "Libs: -L${prefix}/lib -L${prefix}/lib64 -lthere -lnowhere-at-all -lc\n"
                              "Libs.private: -lnot-needed-here\nCflags: -I${prefix}/include -I${prefix}/inc\n";
  std::vector<std::string> lines;
  // The temporary directory may lie under /tmp, so warnings about where paths point are left out
  // of the comparison.
  for (const std::string& line : lint(content, options))
    if (line.find("points into") == std::string::npos) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "5: warning: the directory of '-L" + prefix + "/lib64' does not exist under the prefix " +
                           prefix + ": is the prefix right, or was the file installed before the library?",
                       "5: warning: no library file for '-lnowhere-at-all' in the file's -L directories or the "
                       "linker's own: the link of every user fails",
                       "7: warning: the directory of '-I" + prefix + "/inc' does not exist under the prefix " +
                           prefix + ": is the prefix right, or was the file installed before the library?",
                   }));
  // Under a sysroot.
  options.sysroot = dir.path() + "/root";
  // The file says /q/lib, and libroot.so is found in root/q/lib because the sysroot goes in front.
  // No filter is needed, since /q is not one of the build or temporary directories.
  EXPECT_EQ(lint("prefix=/q\n" + kHead + "Libs: -L${prefix}/lib -lroot\n", options), std::vector<std::string>{});
  // Not without the option.
  EXPECT_EQ(lint(kHead + "Libs: -L/nowhere -lnowhere\n").size(), 1u);  // the absolute path only
}

}  // namespace
}  // namespace lodex::impl
