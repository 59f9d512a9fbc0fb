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
#include "test_support/failing_io.h"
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

// What a run whose open or read failed leaves for a record. A run that
// the system failed (out of descriptors, an I/O error) says so and ends,
// and its output is not what its inputs give: the next run may well
// succeed, so a record of it would keep the failure. A file that may not be
// read is the files' own answer, kept when the stamp is of the entry the
// open failed on (found in its directory), not when it was reached through
// a link (a stat of it later may find another file).
TEST(RunTest, AFailedOpenOrReadKeepsARecordOnlyWhenItsStampHolds) {
  using Call = FailingIo::Call;
  TempDir tree;
  const std::string lx = tree.mkdir("lx");
  tree.write("lx/foo.lx", "Name: foo\nDescription: foo\nVersion: 1\n");
  tree.write("real/linked.lx", "Name: linked\nDescription: linked\nVersion: 1\n");
  ASSERT_EQ(symlink((tree.path() + "/real/linked.lx").c_str(), (lx + "/linked.lx").c_str()), 0);
  tree.write("targets/board.lxtarget", "Path: " + lx + "\n");
  const std::string target_path = "LODEX_TARGET_PATH=" + tree.path() + "/targets";
  const char* entries[] = {target_path.c_str(), "LODEX_TARGET=board", nullptr};
  const struct {
    const char* label;
    Call call;
    const char* suffix;
    int error;
    const char* question;  // what is asked of the package
    const char* package;
    int status;
    const char* told;  // the start of standard error
    bool kept;         // whether a record may be written
  } cases[] = {
      {"nothing fails", Call::none, "", 0, "--modversion", "foo", 0, "", true},
      {"a package file out of descriptors", Call::open, "/foo.lx", EMFILE, "--modversion", "foo", 1,
       "Failed to open", false},
      {"a package file's read", Call::read, "/foo.lx", EIO, "--modversion", "foo", 1, "Failed to read", false},
      {"a package file's stat", Call::stat, "/foo.lx", EIO, "--modversion", "foo", 1, "Failed to stat", false},
      {"a search directory out of descriptors", Call::opendir, "/lx", EMFILE, "--modversion", "foo", 1,
       "Cannot open directory", false},
      {"a search directory's listing", Call::readdir, "", EIO, "--list-all", "", 1, "Failed to read directory",
       false},
      {"the target's profile out of descriptors", Call::open, ".lxtarget", EMFILE, "--modversion", "foo", 1,
       "Failed to open", false},
      {"the target's profile's read", Call::read, ".lxtarget", EIO, "--modversion", "foo", 1, "Failed to read",
       false},
      {"the target's profile that may not be read", Call::open, ".lxtarget", EACCES, "--modversion", "foo", 1,
       "Failed to open", false},
      {"a search directory that is not there", Call::opendir, "/lx", ENOENT, "--modversion", "foo", 1, "", true},
      {"a package file that may not be read", Call::open, "/foo.lx", EACCES, "--modversion", "foo", 1, "", true},
      {"a package file through a link that may not be read", Call::open, "/linked.lx", EACCES, "--modversion",
       "linked", 1, "", false},
      {"a package file through a link", Call::none, "", 0, "--modversion", "linked", 0, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Client client(Environment::from_entries(entries));
    const FailingIo io(c.call, c.suffix, c.error);
    client.io = &io;
    client.reuse = false;
    // The files were just written: older than the run is old enough here,
    // for what counts is what a failure leaves.
    client.cache.recent_ns = 0;
    AnswerStamps stamps;
    client.answer_stamps = &stamps;
    Output output;
    const std::string question = c.question;
    const char* argv[] = {"lodex", question.c_str(), c.package, nullptr};
    const int argc = *c.package == '\0' ? 2 : 3;
    {
      impl::Run run(client, output);
      EXPECT_EQ(run.program(argc, argv), c.status);
    }
    EXPECT_EQ(output.text(Stream::err).rfind(c.told, 0), 0u) << output.text(Stream::err);
    EXPECT_EQ(stamps.trusted && stamps.reproducible, c.kept);
  }
}

}  // namespace
}  // namespace lodex::impl
