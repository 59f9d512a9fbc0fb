/*
 * Checks the target profile functions from profile text to finished lookup: reading, deriving,
 * formatting, name checks, and the search through directories. The parsing tests pass the text as
 * a string, so the file names they give need not exist; the search and permission tests build real
 * files in a temporary directory. Problems and lookup errors are compared as whole messages, so
 * rewording one in the reader or the search means changing it here too. File access goes through
 * an Io object, which lets one test replace open() while the others use the system's.
 */
#include "client/target_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <cerrno>
#include <string>
#include <vector>

#include "base/text.h"
#include "client/multiarch_triplets.h"
#include "test_support/temp_dir.h"

namespace lodex::impl {
namespace {

std::string problems_of(const ProfileReading& reading) {
  std::string text;
  for (const LineProblem& problem : reading.problems)
    text += std::to_string(problem.line) + (problem.error ? " error: " : " warning: ") + problem.message + "\n";
  return text;
}

TEST(TargetProfileTest, ReadsEveryKey) {
  // The C++ escapes hide what the reader sees: "\\\n" is a backslash before a line end, which
  // continues the Path line, and "\\#" is an escaped '#' that stays in the value instead of
  // starting a comment. "$$" stands for one '$', so price becomes "$5".
  const ProfileReading reading = read_target_profile("board", "/sdk/targets/board.lxtarget",
                                                     "# The board\n"
                                                     "root=${lxfiledir}/../sysroot  # relative to the file\n"
                                                     "Sysroot: ${root}\n"
                                                     "Path: ${root}/usr/lib/lodex :\\\n"
                                                     "      ${root}/usr/share/lodex\n"
                                                     "System.include.path: /usr/include:/opt/include\n"
                                                     "System.library.path:\n"
                                                     "Define: vendor = acme \\# 1\n"
                                                     "Define: price=$$5\n");
  // Compared before usable() so that a failure shows the problems themselves; this also rules out
  // warnings, which usable() lets pass.
  EXPECT_EQ(problems_of(reading), "");
  ASSERT_TRUE(reading.usable());
  const TargetProfile& profile = reading.profile;
  EXPECT_EQ(profile.target, "board");
  EXPECT_EQ(profile.file, "/sdk/targets/board.lxtarget");
  // ${lxfiledir} is the directory of the file name passed in, /sdk/targets, and the ".." after it
  // stays as written: the path is not put in plain form.
  EXPECT_EQ(profile.sysroot, "/sdk/targets/../sysroot");
  // The blanks around the ':' and those that indent the continued line are gone; left in, they
  // would become part of the directory names.
  EXPECT_EQ(profile.path, "/sdk/targets/../sysroot/usr/lib/lodex:/sdk/targets/../sysroot/usr/share/lodex");
  EXPECT_EQ(profile.system_include_path, "/usr/include:/opt/include");
  // A System.library.path line without a value is accepted and replaces the default
  // "/usr/lib:/lib" with nothing. An empty Path or Sysroot, by contrast, is an error.
  EXPECT_EQ(profile.system_library_path, "");
  const std::vector<std::pair<std::string, std::string>> variables = {{"vendor", "acme # 1"}, {"price", "$5"}};
  EXPECT_EQ(profile.variables, variables);
}

// A profile needs no more than its Path. The system directories then keep the initial values of
// TargetProfile, and the sysroot stays nullopt, which is distinct from an empty string.
TEST(TargetProfileTest, DefaultsOfKeysLeftOut) {
  const ProfileReading reading = read_target_profile("t", "t.lxtarget", "Path: /p\n");
  ASSERT_TRUE(reading.usable());
  EXPECT_EQ(reading.profile.sysroot, std::nullopt);
  EXPECT_EQ(reading.profile.system_include_path, "/usr/include");
  EXPECT_EQ(reading.profile.system_library_path, "/usr/lib:/lib");
  EXPECT_TRUE(reading.profile.variables.empty());
}

TEST(TargetProfileTest, Problems) {
  struct Case {
    const char* content;
    const char* problems;
  };
  // Each case gives a profile and the complete list of problems expected, so a second problem that
  // follows from the first fails the test as well. For example, an undefined ${prefix} in Path
  // gives its own error, but none about an empty or missing Path. Keys are matched with their
  // case: "path" is unknown, and the Path on the next line does not count as a repeat.
  const Case cases[] = {
      {"", "1 error: there is no Path line: a profile names the directories of the target's package files\n"},
      {"Path: /p\nLibs: -lx\n",
       "2 error: unknown key 'Libs': the keys are Path, Sysroot, System.include.path, System.library.path and "
       "Define\n"},
      {"path: /p\nPath: /p\n",
       "1 error: unknown key 'path': the keys are Path, Sysroot, System.include.path, System.library.path and "
       "Define\n"},
      {"Path: /p\n\nPath: /q\n", "3 error: Path is given twice (first on line 1)\n"},
      {"Path:\n", "1 error: Path is empty: name the directories of the target's package files\n"},
      {"Path: /p\nSysroot: \n", "2 error: Sysroot is empty: leave the line out for a target without a sysroot\n"},
      {"Path: /p\n/usr/lib\n", "2 error: a line of a profile is 'Key: value' or 'name=value'\n"},
      {"Path: /p\nSysroot\n", "2 error: a line of a profile is 'Key: value' or 'name=value'\n"},
      {"Path: /p\n=x\n", "2 error: a variable needs a name before its '='\n"},
      {"a=1\na=2\nPath: /p\n", "2 error: the variable 'a' is defined twice\n"},
      {"Path: ${prefix}/lib\nprefix=/usr\n", "1 error: the variable 'prefix' is not defined before this line\n"},
      {"Path: /p\nDefine: vendor\n", "2 error: Define takes NAME=VALUE, such as Define: vendor=acme\n"},
      {"Path: /p\nDefine: =x\n", "2 error: Define takes NAME=VALUE, such as Define: vendor=acme\n"},
      {"Path: /p\nDefine: a b=x\n", "2 error: Define takes NAME=VALUE, such as Define: vendor=acme\n"},
      {"Path: /p\nDefine: lx_top_builddir=/b\n",
       "2 error: Define cannot set 'lx_top_builddir', which lodex defines itself\n"},
      {"Path: /p\nDefine: v=1\nDefine: v=2\n", "3 error: Define sets 'v' twice\n"},
      // What works, but hardly as meant.
      {"Path: lib/lodex:/p\n",
       "1 warning: Path names 'lib/lodex', which is not an absolute directory: it depends on where lodex runs\n"},
      {"Path: /p::/q\n", "1 warning: Path has an empty directory (two ':' in a row, or one at an end)\n"},
      {"Path: /p\nSystem.library.path: /usr/lib:\n",
       "2 warning: System.library.path has an empty directory (two ':' in a row, or one at an end)\n"},
      {"Path: /p\nSysroot: sysroot\n", "2 warning: the Sysroot 'sysroot' is not an absolute directory\n"},
  };
  for (const Case& c : cases) {
    const ProfileReading reading = read_target_profile("t", "t.lxtarget", c.content);
    EXPECT_EQ(problems_of(reading), c.problems) << "profile:\n" << c.content;
    // Only errors make a profile unusable. The expectation is taken from the text by looking for
    // "error", so the wording of a warning in this table must not contain that word.
    EXPECT_EQ(reading.usable(), std::string(c.problems).find("error") == std::string::npos) << c.content;
  }
}

// The triplet goes into the library directories, while /usr/share/lodex, being independent of the
// architecture, is the same for each target. The system library path is replaced by the triplet's
// own directories; the include path keeps its default.
TEST(TargetProfileTest, DerivedProfileOfATriplet) {
  const TargetProfile profile = derived_target_profile("aarch64-linux-gnu");
  EXPECT_EQ(profile.path, "/usr/local/lib/aarch64-linux-gnu/lodex:/usr/lib/aarch64-linux-gnu/lodex:/usr/share/lodex");
  EXPECT_EQ(profile.system_library_path, "/usr/lib/aarch64-linux-gnu:/lib/aarch64-linux-gnu");
  EXPECT_EQ(profile.system_include_path, "/usr/include");
  EXPECT_EQ(profile.sysroot, std::nullopt);
  EXPECT_EQ(profile.file, "");
}

// Writes a profile out and reads it again. The values hold '$' and '#', which the reader would
// otherwise take as a substitution and a comment, so the formatter has to escape them. This goes
// for variable names too: an unescaped "${x}" would be reported as an undefined variable.
TEST(TargetProfileTest, FormattedProfileReadsBack) {
  TargetProfile profile = derived_target_profile("arm-linux-gnueabihf");
  profile.sysroot = "/opt/$dk#1";
  profile.variables = {{"vendor", "a#b$c"}, {"odd#name${x}", "v"}};
  const std::string text = format_target_profile(profile, "Made for a test.\n\nSecond line.");
  // The empty line of the comment becomes a bare "#" without a blank after it, and Path is the
  // first key written.
  EXPECT_TRUE(starts_with(text, "# Made for a test.\n#\n# Second line.\nPath: ")) << text;
  const ProfileReading reading = read_target_profile("arm-linux-gnueabihf", "", text);
  ASSERT_TRUE(reading.usable()) << problems_of(reading);
  EXPECT_EQ(reading.profile.path, profile.path);
  EXPECT_EQ(reading.profile.sysroot, profile.sysroot);
  EXPECT_EQ(reading.profile.system_include_path, profile.system_include_path);
  EXPECT_EQ(reading.profile.system_library_path, profile.system_library_path);
  EXPECT_EQ(reading.profile.variables, profile.variables);
}

// The name becomes part of a file name, so a '/' would lead the search out of the profile
// directories, as "../x" shows. Letters are the ASCII ones: the last rejected name ends in the two
// UTF-8 bytes of an accented letter.
TEST(TargetProfileTest, TargetNames) {
  for (const char* name : {"aarch64-linux-gnu", "x86_64-w64-mingw32", "arm-none-eabi", "board", "sdk_2.1+rt"})
    EXPECT_TRUE(is_target_name(name)) << name;
  for (const char* name : {"", ".hidden", "-x", "a/b", "../x", "a b", "a:b", "caf\xc3\xa9"})
    EXPECT_FALSE(is_target_name(name)) << name;
}

// Being well formed is not enough: i686-linux-gnu and arm-none-eabi pass as target names but are
// no multiarch triplets, so they need a profile file. The match is exact, as the rejected trailing
// blank shows.
TEST(TargetProfileTest, MultiarchTriplets) {
  for (const char* triplet : {"aarch64-linux-gnu", "arm-linux-gnueabihf", "i386-linux-gnu", "x86_64-linux-gnu",
                              "x86_64-linux-gnux32", "powerpc64le-linux-gnu", "mips64el-linux-gnuabi64",
                              "riscv64-linux-gnu", "s390x-linux-gnu", "aarch64-aix", "x86_64-uclinux-uclibc"})
    EXPECT_TRUE(is_multiarch_triplet(triplet)) << triplet;
  for (const char* name : {"i686-linux-gnu", "aarch64-unknown-linux-gnu", "arm-none-eabi", "aarch64", "",
                           "aarch64-linux-gnu ", "zzz"})
    EXPECT_FALSE(is_multiarch_triplet(name)) << name;
}

TEST(TargetProfileTest, ProfileDirs) {
  EXPECT_EQ(target_profile_dirs(std::nullopt, "/usr/share/lodex/targets"),
            std::vector<std::string>{"/usr/share/lodex/targets"});
  // Splitting ":/a::/b:" gives five components, three of them empty. Those are dropped, and the
  // built-in directory comes last, so a user's profile is found before one that was installed.
  EXPECT_EQ(target_profile_dirs(std::string(":/a::/b:"), "/t"), (std::vector<std::string>{"/a", "/b", "/t"}));
  EXPECT_EQ(target_profile_dirs(std::string(""), "/t"), std::vector<std::string>{"/t"});
}

// Refuses to open profiles, as a file without read permission does for a
// user who is not root.
class RefusingIo : public Io {
 public:
  int open(const char* path, int flags, mode_t mode) const override {
    // Just the opening of profiles is refused; stat still sees a regular file, so the search gets
    // as far as reading it. errno has to be set, since the message's "Permission denied" comes
    // from it.
    if (ends_with(path, ".lxtarget")) {
      errno = EACCES;
      return -1;
    }
    return Io::open(path, flags, mode);
  }
};

TEST(TargetProfileTest, Finding) {
  TempDir dir;
  const std::string first = dir.mkdir("first"), second = dir.mkdir("second");
  // The same name in two directories with different paths: the path read back tells which file was
  // used.
  dir.write("first/board.lxtarget", "Path: /one\n");
  dir.write("second/board.lxtarget", "Path: /two\n");
  dir.write("second/aarch64-linux-gnu.lxtarget", "Path: /three\n");
  dir.write("second/bad.lxtarget", "Path: /p\nSysroot:\nPaht: /q\n");
  dir.write("plain", "");
  // A directory that is a file, or not there, is passed over.
  const std::vector<std::string> dirs = {dir.path() + "/plain", dir.path() + "/gone", first + "/", second};

  TargetLookup lookup = find_target_profile("board", dirs, system_io());
  ASSERT_TRUE(lookup.profile) << lookup.error;
  EXPECT_EQ(lookup.profile->path, "/one");
  // The directory was given as first + "/", yet the file's name has a single slash.
  EXPECT_EQ(lookup.profile->file, first + "/board.lxtarget");

  // This name is a multiarch triplet as well, so "/three" shows that a file takes precedence over
  // the derived profile.
  lookup = find_target_profile("aarch64-linux-gnu", dirs, system_io());
  ASSERT_TRUE(lookup.profile) << lookup.error;
  EXPECT_EQ(lookup.profile->path, "/three");

  // No directory has a file for this triplet, so the profile is derived and names no file.
  lookup = find_target_profile("arm-linux-gnueabihf", dirs, system_io());
  ASSERT_TRUE(lookup.profile) << lookup.error;
  EXPECT_EQ(lookup.profile->file, "");
  EXPECT_EQ(lookup.profile->system_library_path, "/usr/lib/arm-linux-gnueabihf:/lib/arm-linux-gnueabihf");

  // A file with errors ends the lookup without a profile. Its errors are all reported in one go,
  // each with the file and line in front.
  lookup = find_target_profile("bad", dirs, system_io());
  EXPECT_FALSE(lookup.profile);
  EXPECT_EQ(lookup.error, second + "/bad.lxtarget:2: Sysroot is empty: leave the line out for a target without a sysroot\n" +
                              second + "/bad.lxtarget:3: unknown key 'Paht': the keys are Path, Sysroot, "
                                       "System.include.path, System.library.path and Define\n");

  // A profile that is there but cannot be opened is reported as such, not as an unknown target.
  lookup = find_target_profile("board", {second}, RefusingIo());
  EXPECT_FALSE(lookup.profile);
  EXPECT_EQ(lookup.error, "Failed to open '" + second + "/board.lxtarget': Permission denied\n");

  lookup = find_target_profile("myboard", {first}, system_io());
  EXPECT_FALSE(lookup.profile);
  EXPECT_EQ(lookup.error,
            "Unknown target 'myboard': there is no myboard.lxtarget in " + first +
                ", and myboard is not a Debian multiarch triplet (such as aarch64-linux-gnu)\n"
                "To describe the target, write its profile " +
                first +
                "/myboard.lxtarget (or put it into a directory named by LODEX_TARGET_PATH), for example:\n"
                "  Sysroot: /path/to/sysroot\n"
                "  Path: /path/to/sysroot/usr/lib/lodex:/path/to/sysroot/usr/share/lodex\n"
                "See lodex.lxtarget(5).\n");
}

// Only a regular file, or a link to one, is a profile: whatever else has
// the name (but a directory, an error) is passed over, as the search for
// package files passes over it, and the next directory is asked.
TEST(TargetProfileTest, FindingPassesOverWhatIsNotARegularFile) {
  TempDir dir;
  const std::string later = dir.mkdir("later");
  dir.write("later/board.lxtarget", "Path: /later\n");
  dir.write("real/board.lxtarget", "Path: /linked\n");
  struct Case {
    const char* label;
    std::function<void(const std::string&)> make;  // makes the profile's name in a directory
    std::string path;                              // of the profile found
  };
  // The first two cases would hang a search that opened whatever has the name: opening a FIFO for
  // reading waits for a writer, and /dev/zero has no end. The dangling link must stay third, since
  // the check after the loop looks for it in "first3". The ASSERTs return from their lambda alone,
  // so the loop goes on after a failure.
  const std::vector<Case> cases = {
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }, "/later"},
      {"a link to a device", [](const std::string& at) { ASSERT_EQ(symlink("/dev/zero", at.c_str()), 0); }, "/later"},
      {"a dangling link", [](const std::string& at) { ASSERT_EQ(symlink("missing.lxtarget", at.c_str()), 0); },
       "/later"},
      {"a link to a regular file",
       [&](const std::string& at) { ASSERT_EQ(symlink((dir.path() + "/real/board.lxtarget").c_str(), at.c_str()), 0); },
       "/linked"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new directory for each case, numbered from 1, so that no entry made for an earlier case is
    // in the way.
    const std::string first = dir.mkdir("first" + std::to_string(++n));
    c.make(first + "/board.lxtarget");
    const TargetLookup lookup = find_target_profile("board", {first, later}, system_io());
    ASSERT_TRUE(lookup.profile) << lookup.error;
    EXPECT_EQ(lookup.profile->path, c.path);
    // Without a later profile, the target is unknown, as when nothing has
    // the name.
    const TargetLookup alone = find_target_profile("board", {first}, system_io());
    // The expected path doubles as the mark of the cases where the entry is passed over; the link
    // to a regular file is left out here.
    if (c.path == "/later") {
      EXPECT_FALSE(alone.profile);
      EXPECT_EQ(alone.error.substr(0, alone.error.find('\n')),
                "Unknown target 'board': there is no board.lxtarget in " + first +
                    ", and board is not a Debian multiarch triplet (such as aarch64-linux-gnu)");
    }
  }
  // The target of a link that leads nowhere is an input: it may appear.
  const TargetLookup lookup = find_target_profile("board", {dir.path() + "/first3", later}, system_io());
  // The link's target is relative, so it is recorded under the directory the link lies in. The
  // order is that of the search: the link, what it points to, then the file that was read.
  EXPECT_EQ(lookup.files, (std::vector<std::string>{dir.path() + "/first3/board.lxtarget",
                                                    dir.path() + "/first3/missing.lxtarget",
                                                    later + "/board.lxtarget"}));
}

TEST(TargetProfileTest, ExposuresOfAProfile) {
  TempDir dir;
  const std::string file = dir.write("targets/board.lxtarget", "Path: /p\n");
  const std::string targets = dir.path() + "/targets";
  // The modes are set explicitly because those of newly made files and directories depend on the
  // umask.
  ASSERT_EQ(chmod(targets.c_str(), 0755), 0);
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_TRUE(profile_exposures(file, system_io()).empty());
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  ASSERT_EQ(chmod(targets.c_str(), 01777), 0);
  // Both sentences are expected, the file's before the directory's. The sticky bit in 01777 does
  // not keep the directory from being reported.
  EXPECT_EQ(profile_exposures(file, system_io()),
            (std::vector<std::string>{
                "the profile is writable by every user: anyone can change the answers for its target",
                "the profile's directory '" + targets +
                    "' is writable by every user: anyone can put another profile in its place"}));
}

// Substitution in a profile has the bound it has in package files: forty
// lines that each double the one before give one error, at once.
TEST(TargetProfileTest, SubstitutionHasABound) {
  std::string bomb = "Path: /p\na0=xxxxxxxx\n";
  for (int i = 1; i < 40; ++i)
    bomb += "a" + std::to_string(i) + "=${a" + std::to_string(i - 1) + "}${a" + std::to_string(i - 1) + "}\n";
  const ProfileReading reading = read_target_profile("board", "/t/board.lxtarget", bomb + "Define: big=${a39}\n");
  EXPECT_EQ(problems_of(reading),
            "19 error: the variable 'a16' is not expanded: the profile's variables would expand to more than "
            "1048576 bytes\n");
}

}  // namespace
}  // namespace lodex::impl
