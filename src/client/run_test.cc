#include "client/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
}  // namespace lodex::impl
