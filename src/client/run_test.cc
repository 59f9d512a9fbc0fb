#include "client/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/answer_record.h"
#include "base/output.h"
#include "client/client.h"
#include "test_support/record_inputs.h"
#include "test_support/temp_dir.h"

namespace lodex::impl {
namespace {

// The file system as a program run sees it while a link among the target
// profile's directories is switched to another: once the search opens its
// first directory, the profile has been read, and the link leads on to
// the other profile. Without a directory to switch to, nothing changes.
class SwitchingIo final : public Io {
 public:
  SwitchingIo(std::string link, std::string switch_to) : link_(std::move(link)), switch_to_(std::move(switch_to)) {}
  DIR* opendir(const char* path) const override {
    if (!switched_ && !switch_to_.empty()) {
      switched_ = true;
      const std::string next = link_ + ".next";
      EXPECT_EQ(symlink(switch_to_.c_str(), next.c_str()), 0);
      EXPECT_EQ(::rename(next.c_str(), link_.c_str()), 0);
    }
    return Io::opendir(path);
  }

 private:
  std::string link_;
  std::string switch_to_;
  mutable bool switched_ = false;
};

// What a program run notes for a record of the answer cache tells what it
// read: with the link leading to the other profile now, some noted stamp no
// longer holds, so that the record is a miss rather than the old profile's
// answer to a run that reads the new one.
TEST(RunTest, ATargetProfileSwitchedDuringTheRunShowsInItsStamps) {
  TempDir tree;
  for (const char* side : {"one", "two"}) {
    const std::string dir = tree.mkdir(side);
    tree.mkdir(std::string(side) + "/lx");
    tree.write(std::string(side) + "/board.lxtarget", "Path: " + dir + "/lx\n");
    tree.write(std::string(side) + "/lx/foo.lx",
               std::string("Name: foo\nDescription: foo\nVersion: ") + (side[0] == 'o' ? "1" : "2") + "\n");
  }
  const std::string link = tree.path() + "/targets";
  const std::string target_path = "LODEX_TARGET_PATH=" + link;
  const char* entries[] = {target_path.c_str(), "LODEX_TARGET=board", nullptr};
  for (const std::string switch_to : {"", "two"}) {
    unlink(link.c_str());
    ASSERT_EQ(symlink("one", link.c_str()), 0);
    Client client(Environment::from_entries(entries));
    const SwitchingIo io(link, switch_to);
    client.io = &io;
    client.reuse = false;
    AnswerStamps stamps;
    client.answer_stamps = &stamps;
    Output output;
    const char* argv[] = {"lodex", "--modversion", "foo", nullptr};
    {
      impl::Run run(client, output);
      EXPECT_EQ(run.program(3, argv), 0);
    }
    EXPECT_EQ(output.text(Stream::out), "1\n");
    EXPECT_EQ(inputs_unchanged(stamps.inputs), switch_to.empty()) << "switched to '" << switch_to << "'";
  }
}

// The file system with one call failing as the system may fail it: on the
// paths that end in a suffix (for read and readdir, on what was opened from
// such a path, or on every directory).
class FailingIo final : public Io {
 public:
  enum class Call { none, open, read, stat, opendir, readdir };
  FailingIo(Call call, std::string suffix, int error) : call_(call), suffix_(std::move(suffix)), error_(error) {}

  int open(const char* path, int flags, mode_t mode) const override {
    if (fails(Call::open, path)) return fail();
    const int fd = Io::open(path, flags, mode);
    if (fd >= 0 && call_ == Call::read && matches(path)) failing_fd_ = fd;
    return fd;
  }
  ssize_t read(int fd, void* buffer, size_t size) const override {
    if (call_ == Call::read && fd == failing_fd_) return fail();
    return Io::read(fd, buffer, size);
  }
  int stat(const char* path, struct stat* info) const override {
    return fails(Call::stat, path) ? fail() : Io::stat(path, info);
  }
  int lstat(const char* path, struct stat* info) const override {
    return fails(Call::stat, path) ? fail() : Io::lstat(path, info);
  }
  DIR* opendir(const char* path) const override {
    if (fails(Call::opendir, path)) {
      errno = error_;
      return nullptr;
    }
    return Io::opendir(path);
  }
  struct dirent* readdir(DIR* dir) const override {
    if (call_ != Call::readdir) return Io::readdir(dir);
    errno = error_;
    return nullptr;
  }

 private:
  bool matches(const std::string& path) const {
    return path.size() >= suffix_.size() && path.compare(path.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
  }
  bool fails(Call call, const char* path) const { return call_ == call && matches(path); }
  int fail() const {
    errno = error_;
    return -1;
  }

  Call call_;
  std::string suffix_;
  int error_;
  mutable int failing_fd_ = -1;
};

// A run that the system failed (out of descriptors, an I/O error) says so
// and ends, and its output is not what its inputs give: the next run may
// well succeed, so a record of it would keep the failure. A file that may
// not be read is the files' own answer and may be kept.
TEST(RunTest, ARunTheSystemFailedIsNotReproducible) {
  using Call = FailingIo::Call;
  TempDir tree;
  const std::string lx = tree.mkdir("lx");
  tree.write("lx/foo.lx", "Name: foo\nDescription: foo\nVersion: 1\n");
  tree.write("targets/board.lxtarget", "Path: " + lx + "\n");
  const std::string target_path = "LODEX_TARGET_PATH=" + tree.path() + "/targets";
  const char* entries[] = {target_path.c_str(), "LODEX_TARGET=board", nullptr};
  const struct {
    const char* label;
    Call call;
    const char* suffix;
    int error;
    const char* question;  // what is asked of foo
    int status;
    const char* told;  // the start of standard error
    bool reproducible;
  } cases[] = {
      {"nothing fails", Call::none, "", 0, "--modversion", 0, "", true},
      {"a package file out of descriptors", Call::open, "/foo.lx", EMFILE, "--modversion", 1, "Failed to open", false},
      {"a package file's read", Call::read, "/foo.lx", EIO, "--modversion", 1, "Failed to read", false},
      {"a package file's stat", Call::stat, "/foo.lx", EIO, "--modversion", 1, "Failed to stat", false},
      {"a search directory out of descriptors", Call::opendir, "/lx", EMFILE, "--modversion", 1,
       "Cannot open directory", false},
      {"a search directory's listing", Call::readdir, "", EIO, "--list-all", 1, "Failed to read directory", false},
      {"the target's profile out of descriptors", Call::open, ".lxtarget", EMFILE, "--modversion", 1,
       "Failed to open", false},
      {"the target's profile's read", Call::read, ".lxtarget", EIO, "--modversion", 1, "Failed to read", false},
      {"a package file that may not be read", Call::open, "/foo.lx", EACCES, "--modversion", 1, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Client client(Environment::from_entries(entries));
    const FailingIo io(c.call, c.suffix, c.error);
    client.io = &io;
    client.reuse = false;
    AnswerStamps stamps;
    client.answer_stamps = &stamps;
    Output output;
    const std::string question = c.question;
    const char* argv[] = {"lodex", question.c_str(), "foo", nullptr};
    const int argc = question == "--list-all" ? 2 : 3;
    {
      impl::Run run(client, output);
      EXPECT_EQ(run.program(argc, argv), c.status);
    }
    EXPECT_EQ(output.text(Stream::err).rfind(c.told, 0), 0u) << output.text(Stream::err);
    EXPECT_EQ(stamps.reproducible, c.reproducible);
  }
}

}  // namespace
}  // namespace lodex::impl
