/*
 * Runs read_file against real files, a directory, a device and FIFOs in a temporary directory, and
 * against Io objects whose calls fail on purpose. Each of these objects overrides only the calls
 * it changes and leaves the rest to Io's own methods. The tests check the result, what becomes of
 * content, info and error, and that the descriptor is closed on the paths tried.
 */
#include "base/io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "test_support/temp_dir.h"

namespace lodex::impl {
namespace {

// The system's calls, but every read fails with EIO.
class FailingReads : public Io {
 public:
  ssize_t read(int, void*, size_t) const override {
    errno = EIO;
    return -1;
  }
};

// The system's calls, but fstat fails with EOVERFLOW.
class FailingFstat : public Io {
 public:
  int fstat(int, struct stat*) const override {
    errno = EOVERFLOW;
    return -1;
  }
};

// The system's calls, counting the descriptors left open.
class CountingIo : public Io {
 public:
  int open(const char* path, int flags, mode_t mode) const override {
    const int fd = Io::open(path, flags, mode);
    // A failed open leaves nothing to close, so it is not counted.
    if (fd >= 0) open_files++;
    return fd;
  }
  int close(int fd) const override {
    // Counted down whatever close returns; a second close of the same file would take the count
    // below zero.
    open_files--;
    return Io::close(fd);
  }
  // Mutable because the overridden methods are const.
  mutable int open_files = 0;
};

TEST(ReadFileTest, ReadsWhatIsAFileAndTellsTheRest) {
  TempDir dir;
  const std::string big(100000, 'x');
  const std::string file = dir.write("f", "a\nb\0c" + big);
  const std::string empty = dir.write("empty", "");
  const std::string fifo = dir.path() + "/fifo";
  // Nothing opens this FIFO for writing, so its case passes false for may_block; with true, the
  // open would wait for good.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const FailingReads failing_reads;
  const FailingFstat failing_fstat;
  const struct {
    const char* name;
    // A reference, so the failing objects above must outlive the table.
    const Io& io;
    std::string path;
    bool may_block;
    FileRead expected;
    int error;         // for a failure
    mode_t kind;       // for other_kind
    std::string content;  // for read
  } cases[] = {
      {"a regular file, whole", system_io(), file, false, FileRead::read, 0, 0, "a\nb\0c" + big},
      {"an empty file", system_io(), empty, false, FileRead::read, 0, 0, ""},
      {"a directory", system_io(), dir.path(), true, FileRead::other_kind, 0, S_IFDIR, ""},
      {"a device", system_io(), "/dev/null", true, FileRead::other_kind, 0, S_IFCHR, ""},
      {"a FIFO, when reading may not wait", system_io(), fifo, false, FileRead::other_kind, 0, S_IFIFO, ""},
      {"no file", system_io(), dir.path() + "/missing", true, FileRead::open_failed, ENOENT, 0, ""},
      {"a file under a file", system_io(), file + "/x", true, FileRead::open_failed, ENOTDIR, 0, ""},
      {"a read that fails", failing_reads, file, false, FileRead::read_failed, EIO, 0, ""},
      {"an fstat that fails", failing_fstat, file, false, FileRead::read_failed, EOVERFLOW, 0, ""},
  };
  for (const auto& c : cases) {
    // The text put in first shows that read_file appends on success and leaves content alone
    // otherwise. In the failing read case, content has already been enlarged by the file's size
    // when EIO comes, so this also checks that it is cut back.
    std::string content = "kept:";
    struct stat info;
    int error = 0;
    EXPECT_EQ(read_file(c.io, c.path.c_str(), c.may_block, content, info, error), c.expected) << c.name;
    if (c.expected == FileRead::read) {
      EXPECT_EQ(content, "kept:" + c.content) << c.name;
      EXPECT_TRUE(S_ISREG(info.st_mode)) << c.name;
    } else {
      EXPECT_EQ(content, "kept:") << c.name;
    }
    if (c.expected == FileRead::other_kind) {
      EXPECT_EQ(info.st_mode & S_IFMT, c.kind) << c.name;
    }
    // error is compared only for these two results, since read_file leaves it unset for the
    // others.
    if (c.expected == FileRead::open_failed || c.expected == FileRead::read_failed) {
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
}

TEST(ReadFileTest, AFifoThatMayBlockIsReadToItsWritersEnd) {
  TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO's open waits for the other end, so reader and writer must run at once: the child's open
  // and the one in read_file release each other.
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    const bool written = fd >= 0 && ::write(fd, "piped\n", 6) == 6;
    // _exit ends the child without running the test program's exit handlers or flushing its copied
    // output buffers. It also closes the write end, which is the end of file the parent reads to.
    _exit(written ? 0 : 1);
  }
  std::string content;
  struct stat info;
  int error = 0;
  const FileRead read = read_file(system_io(), fifo.c_str(), true, content, info, error);
  EXPECT_EQ(read, FileRead::read);
  EXPECT_EQ(content, "piped\n");
  // A writer still waiting for a reader does not hold the test up.
  if (read == FileRead::open_failed) kill(writer, SIGKILL);
  // Reaps the child; status 0 means that it opened the FIFO and wrote all six bytes.
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_EQ(status, 0);
}

TEST(ReadFileTest, ClosesWhatItOpenedWhateverHappens) {
  TempDir dir;
  const CountingIo io;
  std::string content;
  struct stat info;
  int error = 0;
  // The file takes the path that reads to the end, the directory and the device the one that
  // refuses after fstat; both must bring the count back to 0.
  for (const std::string& path : {dir.write("f", "x"), dir.path(), std::string("/dev/null")}) {
    read_file(io, path.c_str(), true, content, info, error);
    EXPECT_EQ(io.open_files, 0) << path;
  }
}

}  // namespace
}  // namespace lodex::impl
