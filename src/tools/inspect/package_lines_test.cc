// The package files an explanation reads again: each read once however many
// steps ask about it, lines only from the file the run read, and the line
// the reader refuses.
#include "tools/inspect/package_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "base/file_stamp.h"
#include "test_support/temp_dir.h"

namespace {

using lodex::impl::AnswerModel;
using lodex::inspect::PackageLines;

// Counts the package files opened, by path.
class CountingIo : public lodex::impl::Io {
 public:
  // Overrides the base class's const open, which is why the counter map is mutable. The open
  // itself goes on to Io unchanged, so what is read under this class is what the system would
  // give.
  int open(const char* path, int flags, mode_t mode) const override {
    const std::string opening = path;
    // The size test comes first because size() - 3 would wrap round for a shorter path. Opens of
    // names without the ".lx" ending are passed on uncounted.
    if (opening.size() > 3 && opening.compare(opening.size() - 3, 3, ".lx") == 0) opened[opening]++;
    return Io::open(path, flags, mode);
  }
  mutable std::map<std::string, int> opened;
};

// The model of a run that read these files as they are now.
void record(AnswerModel& model, const std::string& path) {
  // The stamp is taken through system_io, so recording a file adds nothing to a CountingIo's
  // counts.
  const lodex::impl::FileStamp stamp = lodex::impl::stamp_of(lodex::impl::system_io(), path);
  // The values are matched to fields by position: size and modification time, whether the stamp
  // succeeded, then device, inode and change time. Swapping two would still compile where the
  // types agree.
  model.input_files.push_back({model.keep(path), stamp.size, stamp.mtime_ns, stamp.error == 0, stamp.dev,
                               stamp.ino, stamp.ctime_ns});
}

// Sets the file's modification time back to what it was.
void restore_mtime(const std::string& path, const struct stat& before) {
  // utimensat takes the access time first and the modification time second. The call itself moves
  // the file's change time to now, which no caller can set back, so that time still tells the file
  // was touched.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

const char kFile[] =
    "prefix=/p\n"
    "Name: a\n"
    "Description: \\\n"
    "  the a library\n"
    "Version: 1\n"
    "Requires: b\n"
    "Requires.private: c\n"
    "Conflicts: d\n";

TEST(PackageLinesTest, EachFileIsReadOnceForAllItsSteps) {
  TempDir dir;
  AnswerModel model;
  std::vector<std::string> paths;
  // The files are all recorded in the model before PackageLines is made from it.
  for (int i = 0; i < 50; ++i) {
    paths.push_back(dir.write("p" + std::to_string(i) + ".lx", kFile));
    record(model, paths.back());
  }
  CountingIo io;
  PackageLines lines(model, io);
  for (const std::string& path : paths) {
    EXPECT_EQ(lines.field_line(path, "Requires"), 6);
    EXPECT_EQ(lines.field_line(path, "Requires.private"), 7);
    EXPECT_EQ(lines.field_line(path, "Conflicts"), 8);
    // A field the file does not have gives 0, which cannot be mistaken for a line since lines
    // count from 1.
    EXPECT_EQ(lines.field_line(path, "Libs"), 0);
    EXPECT_EQ(lines.reading(path).version, std::optional<std::string>("1"));
  }
  // The number of paths shows that the reads went through io at all; without it, the loop below
  // would pass on an empty map. Five questions about a path must then add up to one open.
  EXPECT_EQ(io.opened.size(), paths.size());
  for (const auto& [path, count] : io.opened) EXPECT_EQ(count, 1) << path;
}

// A file that is not the one the run read gives no line, even at the same
// size with its modification time set back.
TEST(PackageLinesTest, NoLinesFromAFileThatChangedSinceTheRun) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; the path and
    // the directory come in as arguments.
    void (*change)(const std::string& path, const TempDir& dir);
  };
  const Case cases[] = {
      {"rewritten in place, the time set back",
       [](const std::string& path, const TempDir&) {
         struct stat before;
         ASSERT_EQ(stat(path.c_str(), &before), 0);
         std::string text = kFile;
         text.replace(text.find("Requires: b\nRequires.private: c\n"), 32, "Requires.private: c\nRequires: b\n");
         // Opening with O_TRUNC and without O_CREAT keeps the same inode, so device, inode, size
         // and the restored modification time all match the record. Only the change time is left
         // to differ.
         const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
         close(fd);
         // This has to follow the write, which would otherwise move the modification time again.
         restore_mtime(path, before);
       }},
      {"another file renamed over it, the time set back",
       [](const std::string& path, const TempDir& dir) {
         struct stat before;
         ASSERT_EQ(stat(path.c_str(), &before), 0);
         // The content is the same byte for byte, so neither size nor text gives the change away;
         // the renamed file brings its own inode.
         const std::string other = dir.write("other", kFile);
         restore_mtime(other, before);
         ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.write("a.lx", kFile);
    AnswerModel model;
    record(model, path);
    // The change comes a tick after the run's stamp.
    usleep(20000);
    c.change(path, dir);
    PackageLines lines(model, lodex::impl::system_io());
    EXPECT_EQ(lines.field_line(path, "Requires"), 0) << c.name;
    EXPECT_EQ(lines.reading(path).version, std::optional<std::string>("1")) << c.name;
  }
  // Unchanged, and not among the run's files.
  TempDir dir;
  const std::string path = dir.write("a.lx", kFile);
  AnswerModel model;
  record(model, path);
  PackageLines lines(model, lodex::impl::system_io());
  EXPECT_EQ(lines.field_line(path, "Requires"), 6);
  // The content is that of a.lx, where the answer was 6; only the missing record in input_files
  // makes this 0.
  EXPECT_EQ(lines.field_line(dir.write("b.lx", kFile), "Requires"), 0);
}

TEST(PackageLinesTest, TheLineAndTheReasonOfAFileRefused) {
  struct Case {
    const char* text;
    int line;
    // An '@' stands for the file's path, which is known only once the temporary directory exists.
    const char* problem;
  };
  const Case cases[] = {
      {"Name: a\nDescription: a\nVersion: 1\nVersion: 2\n", 4, "Version field occurs twice in '@'"},
      {"Name: a\nCflags: -I/a\nDescription: \\\n  a\nCFlags: -I/b\n", 5, "Cflags field occurs twice in '@'"},
      {"x=1\n\n# c\nName: a\nx=2\nDescription: a\n", 5, "Duplicate definition of variable 'x' in '@'"},
      {"Name: a\nDescription: a\nCflags: -I${nowhere}\n", 3, "Variable 'nowhere' not defined in '@'"},
      {"Name: a\nRequires: b >=\n", 2, "Comparison operator but no version after package name 'b' in file '@'"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.write("a.lx", c.text);
    AnswerModel model;
    record(model, path);
    PackageLines lines(model, lodex::impl::system_io());
    const PackageLines::Reading& reading = lines.reading(path);
    EXPECT_TRUE(reading.refused) << c.text;
    EXPECT_EQ(reading.line, c.line) << c.text;
    std::string problem = c.problem;
    problem.replace(problem.find('@'), 1, path);
    EXPECT_EQ(reading.problem, problem) << c.text;
  }
}

// The files are read with the run's global variables.
TEST(PackageLinesTest, TheRunsGlobalsAreDefined) {
  TempDir dir;
  // With no global v this file would be refused for an undefined variable, as ${nowhere} is in the
  // test above.
  const std::string path = dir.write("a.lx", "Name: a\nDescription: a\nVersion: ${v}\n");
  AnswerModel model;
  record(model, path);
  model.globals.emplace_back(model.keep("lx_sysrootdir"), model.keep("/"));
  model.globals.emplace_back(model.keep("v"), model.keep("2.5"));
  PackageLines lines(model, lodex::impl::system_io());
  EXPECT_FALSE(lines.reading(path).refused);
  EXPECT_EQ(lines.reading(path).version, std::optional<std::string>("2.5"));
}

}  // namespace
