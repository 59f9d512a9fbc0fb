#include "engine/search_observer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/answer_record.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "test_support/package_tree.h"
#include "test_support/record_inputs.h"

namespace lodex::impl {
namespace {

// A subscriber the search was not written for: it writes down what it is
// told, one line each.
class Notes final : public SearchObserver {
 public:
  Notes(std::vector<std::string>& lines, bool each_probe) : lines_(lines), each_probe_(each_probe) {}
  bool wants_each_probe() const override { return each_probe_; }
  void dir_examined(size_t dir, const std::string&, bool opened, const FileStamp&) override {
    add("examined " + std::to_string(dir) + (opened ? " open" : " closed"));
  }
  void probed(size_t dir, std::string_view entry, InputLog::Found result) override {
    add("probed " + std::to_string(dir) + " " + std::string(entry) + " " + std::to_string(static_cast<int>(result)));
  }
  void not_regular(const std::string& path) override { add("not regular " + tail(path)); }
  void file_read(const std::string& path, const FileStamp& stamp, bool read) override {
    add("read " + tail(path) + (read ? "" : " (failed)") + (stamp.error == 0 ? " stamped" : ""));
  }

 private:
  void add(std::string line) { lines_.push_back(std::move(line)); }
  // Keeps the last two path components, so the expected lines don't depend on where the temporary
  // tree lies: /tmp/x/two/app.lx gives two/app.lx.
  static std::string tail(const std::string& path) { return path.substr(path.rfind('/', path.rfind('/') - 1) + 1); }
  std::vector<std::string>& lines_;
  bool each_probe_;
};

using SearchObserverTest = PackageTreeTest;

TEST_F(SearchObserverTest, ANewSubscriberIsShownWhatTheSearchTouches) {
  add_package("two", "app", "Requires: base\n");
  add_package("two", "base");
  tree.mkdir("one/app.lx");
  // The link's target doesn't exist, so base must be found in the later directory two.
  ASSERT_EQ(symlink("gone.lx", path("one/base.lx").c_str()), 0);
  init({"one", "nowhere", "two"});
  std::vector<std::string> lines;
  engine().packages();
  engine().observers.subscribe(std::make_unique<Notes>(lines, true));

  ASSERT_NE(get_quiet("app"), nullptr);
  // Each directory is examined once, when first reached; nowhere can't be opened and gets no
  // probes. NAME-uninstalled is tried in every directory before NAME. Result 0 is a regular file,
  // 1 the directory app.lx, 2 an absent name or the dangling link.
  const std::vector<std::string> expected = {
      "examined 0 open",
      "probed 0 app-uninstalled.lx 2",
      "examined 1 closed",
      "examined 2 open",
      "probed 2 app-uninstalled.lx 2",
      "probed 0 app.lx 1",
      "probed 2 app.lx 0",
      "read two/app.lx stamped",
      "probed 0 base-uninstalled.lx 2",
      "probed 2 base-uninstalled.lx 2",
      "probed 0 base.lx 2",
      "not regular one/base.lx",
      "probed 2 base.lx 0",
      "read two/base.lx stamped",
  };
  EXPECT_EQ(lines, expected);
}

// A subscriber of the steps alone: what the lookups did, in order.
class Steps final : public SearchObserver {
 public:
  explicit Steps(std::vector<std::string>& lines) : lines_(lines) {}
  bool wants_steps() const override { return true; }
  void lookup_started(const char* name, bool file_name) override {
    lines_.push_back("lookup " + last(name) + (file_name ? " (file)" : ""));
  }
  void uninstalled_taken(const char* name) override { lines_.push_back(std::string("uninstalled ") + name); }
  void file_reading(const char* name, const std::string&) override { lines_.push_back("reading " + last(name)); }
  void file_unread(const std::string& path) override { lines_.push_back("unread " + last(path)); }
  void package_registered(const char* key, int position) override {
    lines_.push_back(std::string("registered ") + key + " " + std::to_string(position));
  }
  void requirement_sought(const char* package, const char* requirement, bool is_private) override {
    lines_.push_back(std::string(package) + (is_private ? " private " : " ") + requirement);
  }

 private:
  static std::string last(const std::string& path) { return path.substr(path.rfind('/') + 1); }
  std::vector<std::string>& lines_;
};

TEST_F(SearchObserverTest, ASubscriberOfStepsIsToldEachLookup) {
  add_package("one", "app", "Requires: base\n");
  add_package("one", "base");
  add_package("one", "base-uninstalled");
  init({"one"});
  std::vector<std::string> lines;
  engine().packages();
  engine().observers.subscribe(std::make_unique<Steps>(lines));
  EXPECT_FALSE(engine().observers.want_whole_search());

  EXPECT_NE(get_quiet("app"), nullptr);
  // A file named that is not there.
  EXPECT_EQ(get_quiet((path("one") + "/gone.lx").c_str()), nullptr);
  const std::vector<std::string> expected = {
      "lookup app",
      "lookup app-uninstalled",
      "reading app",
      "registered app 1",
      "app base",
      "lookup base",
      "lookup base-uninstalled",
      "reading base-uninstalled",
      "registered base-uninstalled 1",
      "uninstalled base",
      "lookup gone.lx (file)",
      "reading gone.lx",
      "unread gone.lx",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(SearchObserverTest, NobodyObservesARunWithoutCacheOrInputs) {
  add_package("one", "app");
  init({"one"});
  get("app");
  EXPECT_FALSE(engine().observers.any());
  EXPECT_FALSE(engine().observers.want_each_probe());
}

// The file system as a run sees it while a link to a directory is switched
// to another directory: just after the search opens the link's directory,
// around its open of a package file, or just after a stat of a path, when
// the link is to lead elsewhere at that moment.
class SwitchingIo final : public Io {
 public:
  struct Switch {
    std::string after_opendir;  // the link leads here once its directory is opened
    std::string open_path;      // while this file is opened, the link leads to open_sees
    std::string open_sees;
    std::string after_open;
    std::string stat_path = "";  // once this path is stated, the link leads to after_stat
    std::string after_stat = "";
  };
  SwitchingIo(std::string link, Switch to) : link_(std::move(link)), to_(std::move(to)) {}
  DIR* opendir(const char* path) const override {
    DIR* dir = Io::opendir(path);
    if (path == link_ && !to_.after_opendir.empty()) point_link_to(to_.after_opendir);
    return dir;
  }
  int open(const char* path, int flags, mode_t mode) const override {
    if (path != to_.open_path) return Io::open(path, flags, mode);
    point_link_to(to_.open_sees);
    const int fd = Io::open(path, flags, mode);
    const int error = errno;
    point_link_to(to_.after_open);
    errno = error;
    return fd;
  }
  int stat(const char* path, struct stat* info) const override {
    const int rc = Io::stat(path, info);
    const int error = errno;
    if (path == to_.stat_path) point_link_to(to_.after_stat);
    errno = error;
    return rc;
  }

 private:
  void point_link_to(const std::string& dir) const {
    const std::string next = link_ + ".next";
    EXPECT_EQ(symlink(dir.c_str(), next.c_str()), 0);
    EXPECT_EQ(::rename(next.c_str(), link_.c_str()), 0);
  }
  std::string link_;
  Switch to_;
};

// An engine whose run notes the stamps of what it rests on, on the file
// system io shows, with no search directory but those added.
struct StampedEngine {
  explicit StampedEngine(const Io& io) : engine(output, system_dirs, io) {
    engine.builtin_search_path = "";
    engine.answer_stamps = &stamps;
  }
  Output output;
  const SystemDirs system_dirs = system_dirs_from(Environment());
  AnswerStamps stamps;
  Engine engine;
};

// What a record of the answer cache rests on tells what the run saw: with
// the link now leading to the other directory, some stamp a listing run
// noted is no longer true, so the record is a miss, never an answer made
// from the directory the link led to before.
TEST(AnswerStampsTest, ASearchDirectorySwitchedDuringAListingShows) {
  TempDir tree;
  tree.mkdir("one");
  tree.mkdir("two");
  tree.write("one/a.lx", "Name: a\nVersion: 1\nDescription: a\n");
  tree.write("two/a.lx", "Name: a\nVersion: 1\nDescription: a\n");
  tree.write("two/c.lx", "Name: c\nVersion: 1\nDescription: c\n");
  const std::string link = tree.path() + "/link";
  const struct {
    const char* what;
    const char* leads_to;
    SwitchingIo::Switch to;
  } cases[] = {
      // Nothing switched: every stamp still holds.
      {"not switched", "one", {"", "", "", ""}},
      // Listed: one's entries; the link then leads to two, which holds more.
      {"switched after the directory was opened", "one", {"two", "", "", ""}},
      // Listed: two's entries; c.lx is opened while the link leads to one,
      // which has none, and two's is there again after.
      {"switched while a package file was opened", "two", {"", link + "/c.lx", "one", "two"}},
  };
  for (const auto& c : cases) {
    unlink(link.c_str());
    ASSERT_EQ(symlink(c.leads_to, link.c_str()), 0) << c.what;
    const SwitchingIo io(link, c.to);
    StampedEngine run(io);
    run.engine.scan_search_path = true;  // as a listing run has it
    add_search_dir(run.engine, link);
    package_init(run.engine);
    run.engine.packages();
    for (const char* name : {"a", "c"}) get_package_quiet(run.engine, name);
    const bool switched = !c.to.after_opendir.empty() || !c.to.open_path.empty();
    EXPECT_EQ(inputs_unchanged(run.stamps.inputs), !switched) << c.what;
  }
}

// A search directory (itself no link) whose package file is a link through
// a link to a directory, switched while the search probes the name or reads
// the file. Whatever the run answered from, the stamps it noted show the
// link's switch, even once it leads where it led before.
TEST(AnswerStampsTest, APackageFileLinkedThroughASwitchedLinkShows) {
  TempDir tree;
  tree.mkdir("search");
  tree.mkdir("one");
  tree.mkdir("two");
  tree.write("two/b.lx", "Name: b\nVersion: 2\nDescription: b\n");
  const std::string link = tree.path() + "/link";
  const std::string entry = tree.path() + "/search/b.lx";
  ASSERT_EQ(symlink("../link/b.lx", entry.c_str()), 0);
  const struct {
    const char* what;
    const char* one_holds;  // one/b.lx, when there is one
    const char* version;    // of the package the run found, if any
    SwitchingIo::Switch to;
  } cases[] = {
      // Nothing switched: one's b.lx found, and every stamp still holds.
      {"not switched", "Name: b\nVersion: 1\nDescription: b\n", "1", {"", "", "", ""}},
      // Probed while the link leads to one, which has no b.lx: not found;
      // the link then leads to two, which has.
      {"switched after the probe found nothing", nullptr, nullptr, {"", "", "", "", entry, "two"}},
      // Probed in one; read while the link leads to two, and back to one
      // after: two's package under a stamp of one's file would be stale.
      {"switched while the probed file was read", "Name: b\nVersion: 1\nDescription: b\n", "2",
       {"", entry, "two", "one"}},
  };
  for (const auto& c : cases) {
    unlink(link.c_str());
    unlink((tree.path() + "/one/b.lx").c_str());
    if (c.one_holds) tree.write("one/b.lx", c.one_holds);
    ASSERT_EQ(symlink("one", link.c_str()), 0) << c.what;
    const SwitchingIo io(link, c.to);
    StampedEngine run(io);
    add_search_dir(run.engine, tree.path() + "/search");
    package_init(run.engine);
    const Package* b = get_package_quiet(run.engine, "b");
    if (c.version) {
      ASSERT_NE(b, nullptr) << c.what;
      EXPECT_STREQ(b->file->version, c.version) << c.what;
    } else {
      EXPECT_EQ(b, nullptr) << c.what;
    }
    const bool switched = !c.to.open_path.empty() || !c.to.stat_path.empty();
    EXPECT_EQ(inputs_unchanged(run.stamps.inputs), !switched) << c.what;
  }
}

}  // namespace
}  // namespace lodex::impl
