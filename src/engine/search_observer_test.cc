#include "engine/search_observer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "test_support/package_tree.h"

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
  static std::string tail(const std::string& path) { return path.substr(path.rfind('/', path.rfind('/') - 1) + 1); }
  std::vector<std::string>& lines_;
  bool each_probe_;
};

using SearchObserverTest = PackageTreeTest;

TEST_F(SearchObserverTest, ANewSubscriberIsShownWhatTheSearchTouches) {
  add_package("two", "app", "Requires: base\n");
  add_package("two", "base");
  tree.mkdir("one/app.lx");
  ASSERT_EQ(symlink("gone.lx", path("one/base.lx").c_str()), 0);
  init({"one", "nowhere", "two"});
  std::vector<std::string> lines;
  engine().packages();
  engine().observers.subscribe(std::make_unique<Notes>(lines, true));

  ASSERT_NE(get_quiet("app"), nullptr);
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

}  // namespace
}  // namespace lodex::impl
