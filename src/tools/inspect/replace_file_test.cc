#include "tools/inspect/replace_file.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace {

// The system's calls, but that writes or closes fail with the error given.
class FailingIo : public lodex::impl::Io {
 public:
  ssize_t write(int fd, const void* data, size_t size) const override {
    if (write_error == 0) return Io::write(fd, data, size);
    errno = write_error;
    return -1;
  }
  int close(int fd) const override {
    const int closed = Io::close(fd);
    if (close_error == 0 || closed != 0) return closed;
    errno = close_error;
    return -1;
  }
  int mkostemp(char* pattern, int flags) const override {
    if (mkostemp_error == 0) return Io::mkostemp(pattern, flags);
    errno = mkostemp_error;
    return -1;
  }
  int fchmod(int fd, mode_t mode) const override {
    if (fchmod_error == 0) return Io::fchmod(fd, mode);
    errno = fchmod_error;
    return -1;
  }
  int rename(const char* from, const char* to) const override {
    if (rename_error == 0) return Io::rename(from, to);
    errno = rename_error;
    return -1;
  }
  int write_error = 0;
  int close_error = 0;
  int mkostemp_error = 0;
  int fchmod_error = 0;
  int rename_error = 0;
};

std::string content_of(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* listing = opendir(dir.c_str());
  while (const dirent* entry = readdir(listing))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  closedir(listing);
  return names;
}

// A write or a close that fails leaves the file as it was and no temporary
// file beside it, and says why; with the same calls succeeding the text is
// written.
TEST(ReplaceFileTest, FailedWritesAndClosesLeaveTheFileAsItWas) {
  struct Case {
    int write_error;
    int close_error;
  };
  for (const Case& c : {Case{ENOSPC, 0}, Case{0, EIO}, Case{0, 0}}) {
    SCOPED_TRACE(std::to_string(c.write_error) + " " + std::to_string(c.close_error));
    TempDir dir;
    const std::string path = dir.write("out.d", "old\n");
    FailingIo io;
    io.write_error = c.write_error;
    io.close_error = c.close_error;
    std::string problem;
    const bool written = lodex::inspect::replace_file(path, "new\n", problem, io);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.d"});
    if (c.write_error == 0 && c.close_error == 0) {
      EXPECT_TRUE(written) << problem;
      EXPECT_EQ(content_of(path), "new\n");
      continue;
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(problem, strerror(c.write_error ? c.write_error : c.close_error));
    EXPECT_EQ(content_of(path), "old\n");
  }
}

// The temporary file that cannot be made, given its mode or renamed over
// the file: the file stays as it was (or absent), the temporary file goes
// again, and the problem says why.
TEST(ReplaceFileTest, FailedCallsOnTheTemporaryFileLeaveNoTrace) {
  struct Case {
    const char* call;
    int FailingIo::*error;
    int value;
  };
  for (const Case& c : {Case{"mkostemp", &FailingIo::mkostemp_error, EACCES},
                        Case{"mkostemp", &FailingIo::mkostemp_error, EMFILE},
                        Case{"fchmod", &FailingIo::fchmod_error, EPERM},
                        Case{"rename", &FailingIo::rename_error, EXDEV},
                        Case{"rename", &FailingIo::rename_error, EIO}}) {
    for (bool existing : {true, false}) {
      SCOPED_TRACE(std::string(c.call) + " " + strerror(c.value) + (existing ? "" : ", no file there"));
      TempDir dir;
      const std::string path = existing ? dir.write("out.d", "old\n") : dir.path() + "/out.d";
      FailingIo io;
      io.*c.error = c.value;
      std::string problem;
      EXPECT_FALSE(lodex::inspect::replace_file(path, "new\n", problem, io));
      EXPECT_EQ(problem, strerror(c.value));
      EXPECT_EQ(names_in(dir.path()), existing ? std::vector<std::string>{"out.d"} : std::vector<std::string>{});
      if (existing) {
        EXPECT_EQ(content_of(path), "old\n");
      }
    }
  }
}

}  // namespace
