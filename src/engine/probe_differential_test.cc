// Finding a package by probing DIR/NAME.lx against finding it through the
// scan of every search directory, on random trees: both must give the same
// package, key, path position and messages for every name the trees and
// the queries mention.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "build_config.h"
#include "client/environment.h"
#include "engine/engine.h"
#include "test_support/temp_dir.h"
#include "engine/flags.h"
#include "engine/lookup.h"
#include "engine/settings.h"
#include "engine/variables.h"
#include "engine/verify.h"
#include "engine/version.h"
#include "engine/walk.h"
#include "engine/listing.h"

namespace lodex::impl {
namespace {

// The system's calls, with some directories that may not be read (opendir
// fails) or searched (nothing under them can be reached), as permissions
// would have it for a user who is not root.
class MaskedIo : public Io {
 public:
  std::set<std::string> unreadable, unsearchable;

  DIR* opendir(const char* path) const override {
    if (unreadable.count(trimmed(path)) || under_unsearchable(path, true)) {
      errno = EACCES;
      return nullptr;
    }
    return Io::opendir(path);
  }
  int stat(const char* path, struct stat* info) const override {
    if (under_unsearchable(path, false)) {
      errno = EACCES;
      return -1;
    }
    return Io::stat(path, info);
  }
  int open(const char* path, int flags, mode_t mode) const override {
    if (under_unsearchable(path, false)) {
      errno = EACCES;
      return -1;
    }
    return Io::open(path, flags, mode);
  }
  struct dirent* readdir(DIR* dir) const override {
    entries_read++;
    return Io::readdir(dir);
  }
  mutable int entries_read = 0;

 private:
  static std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  // Whether the path lies inside an unsearchable directory (the directory
  // itself too, when opening it as a directory).
  bool under_unsearchable(const std::string& path, bool itself) const {
    for (const std::string& dir : unsearchable) {
      if (path.compare(0, dir.size(), dir) != 0) continue;
      if (path.size() == dir.size()) return itself;
      if (path[dir.size()] == '/') return true;
    }
    return false;
  }
};

struct Tree {
  std::vector<std::string> search_dirs;
  std::vector<std::string> names;  // to look up
};

// Names with blanks, dots, dashes, bytes above 0x7f, and ones the scan could
// never produce.
const std::vector<std::string> kNames = {
    "a", "b", "c", "lib-x", "a-uninstalled", "b-uninstalled", "with space", "\xc3\xa9t\xc3\xa9", ".",
    ".hidden", "x.lx", "-dash", "v1.2", "lodex", "lodex-uninstalled", "UPPER", "upper"};

Tree make_tree(std::mt19937& random, const TempDir& dir, MaskedIo& io) {
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  Tree tree;
  const int dir_count = pick(1, 4);
  std::vector<std::string> dirs;
  for (int d = 0; d < dir_count; ++d) {
    const std::string path = dir.path() + "/d" + std::to_string(d);
    dirs.push_back(path);
    const int state = pick(0, 9);
    if (state == 0) continue;  // missing
    mkdir(path.c_str(), 0755);
    if (state == 1) io.unreadable.insert(path);
    if (state == 2) io.unsearchable.insert(path);

    for (const std::string& name : kNames) {
      if (pick(0, 2) != 0) continue;
      const std::string file = path + "/" + name + ".lx";
      switch (pick(0, 6)) {
        case 0: case 1: case 2: {
          const std::string text = "Name: " + name + "\nVersion: " + std::to_string(d) + "\nDescription: in d" +
                                   std::to_string(d) + "\n" + (pick(0, 3) == 0 ? "Requires: a\n" : "");
          dir.write("d" + std::to_string(d) + "/" + name + ".lx", text);
          break;
        }
        case 3: mkdir(file.c_str(), 0755); break;
        case 4: mkfifo(file.c_str(), 0644); break;
        case 5: {
          const std::string target = dir.path() + "/elsewhere-" + std::to_string(d) + "-" + std::to_string(pick(0, 99));
          if (pick(0, 1)) dir.write(target.substr(dir.path().size() + 1), "Name: linked\nVersion: 9\nDescription: l\n");
          if (symlink(target.c_str(), file.c_str()) != 0) ADD_FAILURE() << "symlink";
          break;
        }
        case 6:
          if (symlink(path.c_str(), file.c_str()) != 0) ADD_FAILURE() << "symlink";  // to a directory
          break;
      }
    }
  }
  // The search path: the directories in any order, some twice, some with a
  // trailing slash.
  const int entries = pick(1, 6);
  for (int i = 0; i < entries; ++i) {
    std::string entry = dirs[pick(0, dir_count - 1)];
    if (pick(0, 3) == 0) entry += "/";
    tree.search_dirs.push_back(entry);
  }
  tree.names = kNames;
  for (const std::string& name : kNames) tree.names.push_back(name + "-uninstalled");
  tree.names.push_back("d0/a");
  tree.names.push_back("../d0/a");
  tree.names.push_back(std::string(300, 'n'));
  return tree;
}

struct Found {
  std::string text;  // all that a lookup shows
  bool operator==(const Found& other) const { return text == other.text; }
};

// A run on the tree, as the program would start it.
struct TreeRun {
  TreeRun(const Tree& tree, const MaskedIo& io, bool scan, bool disable_uninstalled)
      : engine(output, system_dirs, io) {
    engine.builtin_search_path = LODEX_DEFAULT_LX_PATH;
    engine.diagnostics.want_verbose_errors = true;
    engine.disable_uninstalled = disable_uninstalled;
    engine.scan_search_path = scan;
    for (const std::string& dir : tree.search_dirs) add_search_dir(engine, dir);
    package_init(engine);
  }
  // All that a lookup of the name shows.
  std::string look_up(const std::string& name) {
    std::string text;
    try {
      Package* package = get_package(engine, name.c_str());
      if (package) {
        text = std::string("key ") + package->key + " position " + std::to_string(package->path_position) +
               " uninstalled " + std::to_string(package->uninstalled) + " version " +
               text_or(package->file->version, "-") + " dir " + text_or(package->file->file_dir, "-") +
               " requires " + std::to_string(package->requires_pkgs().size());
      } else {
        text = "none";
      }
    } catch (const RunEnded& ended) {
      text = "ended " + std::to_string(ended.status);
    }
    return text + "\n" + output.take(Stream::err);
  }

  Output output;
  const SystemDirs system_dirs = system_dirs_from({});
  Engine engine;
};

Found look_up(const Tree& tree, const MaskedIo& io, const std::string& name, bool scan, bool disable_uninstalled) {
  TreeRun run(tree, io, scan, disable_uninstalled);
  return {run.look_up(name)};
}

// A tree for many lookups in one run: 150 names, each in some of the
// directories (as a file, a link to one, a link to a directory, a directory
// or a FIFO), files that require a dozen of them, and some directories
// that hold much else, so that they are read later than small ones after
// them in the search path. The names to look up come in a random order.
Tree make_tree_of_many(std::mt19937& random, const TempDir& dir, MaskedIo& io) {
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const int name_count = 150;
  auto name_of = [](int i) { return "p" + std::to_string(i); };
  Tree tree;
  std::vector<std::string> dirs;
  const int dir_count = pick(2, 3);
  for (int d = 0; d < dir_count; ++d) {
    const std::string relative = "d" + std::to_string(d);
    const std::string path = dir.path() + "/" + relative;
    dirs.push_back(path);
    const int state = pick(0, 9);
    if (state == 0) continue;  // missing
    mkdir(path.c_str(), 0755);
    if (state == 1) io.unsearchable.insert(path);
    if (state <= 4)
      for (int i = 0; i < 600; ++i) dir.write(relative + "/other-" + std::to_string(i), "");
    for (int i = 0; i < name_count; ++i) {
      if (pick(0, 2) != 0) continue;
      const std::string file = path + "/" + name_of(i) + ".lx";
      const int kind = pick(0, 9);
      if (kind <= 5) {
        std::string text = "Name: " + name_of(i) + "\nVersion: " + std::to_string(d) + "\nDescription: d\n";
        if (pick(0, 4) == 0) {
          text += "Requires:";
          for (int k = 0; k < 12; ++k) text += " " + name_of(pick(0, name_count - 1));
          text += "\n";
        }
        dir.write(relative + "/" + name_of(i) + ".lx", text);
      } else if (kind == 6) {
        dir.write("target-" + relative + "-" + std::to_string(i), "Name: t\nVersion: 9\nDescription: t\n");
        if (symlink((dir.path() + "/target-" + relative + "-" + std::to_string(i)).c_str(), file.c_str()) != 0)
          ADD_FAILURE() << "symlink";
      } else if (kind == 7) {
        if (symlink(path.c_str(), file.c_str()) != 0) ADD_FAILURE() << "symlink";
      } else if (kind == 8) {
        mkdir(file.c_str(), 0755);
      } else {
        mkfifo(file.c_str(), 0644);
      }
    }
  }
  const int entries = pick(2, 4);
  for (int i = 0; i < entries; ++i) tree.search_dirs.push_back(dirs[pick(0, dir_count - 1)] + (pick(0, 3) ? "" : "/"));
  for (int i = 0; i < name_count; ++i) {
    tree.names.push_back(name_of(i));
    if (pick(0, 5) == 0) tree.names.push_back(name_of(i) + "-uninstalled");
  }
  std::shuffle(tree.names.begin(), tree.names.end(), random);
  return tree;
}

// Every name asked of one run, twice over (a name not found is probed
// again), and a fresh run after one that ended.
Found look_up_all(const Tree& tree, const MaskedIo& io, bool scan, bool disable_uninstalled) {
  auto run = std::make_unique<TreeRun>(tree, io, scan, disable_uninstalled);
  Found found;
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& name : tree.names) {
      const std::string text = run->look_up(name);
      found.text += name + ": " + text;
      if (text.rfind("ended", 0) == 0) run = std::make_unique<TreeRun>(tree, io, scan, disable_uninstalled);
    }
  }
  return found;
}

TEST(ProbeDifferentialTest, ProbingFindsWhatTheScanFinds) {
  std::mt19937 random(5);
  int compared = 0, found = 0;
  for (int round = 0; round < 150; ++round) {
    TempDir dir;
    MaskedIo io;
    const Tree tree = make_tree(random, dir, io);
    for (const std::string& name : tree.names) {
      for (bool disable_uninstalled : {false, true}) {
        const Found probed = look_up(tree, io, name, false, disable_uninstalled);
        const Found scanned = look_up(tree, io, name, true, disable_uninstalled);
        ASSERT_EQ(probed, scanned) << "round " << round << ", name '" << name << "'\nprobed: " << probed.text
                                   << "\nscanned: " << scanned.text;
        compared++;
        if (probed.text.rfind("key", 0) == 0) found++;
      }
    }
  }
  std::cout << compared << " lookups compared, " << found << " of them found a package\n";
  EXPECT_GT(found, compared / 10);
}

// A run asked for many names reads the directories it probes most, and
// takes their package files into the set: the answers stay the scan's.
TEST(ProbeDifferentialTest, ManyLookupsInOneRunFindWhatTheScanFinds) {
  std::mt19937 random(9);
  int listed = 0;
  const int rounds = 60;
  for (int round = 0; round < rounds; ++round) {
    TempDir dir;
    MaskedIo io;
    const Tree tree = make_tree_of_many(random, dir, io);
    for (bool disable_uninstalled : {false, true}) {
      io.entries_read = 0;
      const Found probed = look_up_all(tree, io, false, disable_uninstalled);
      if (io.entries_read > 0) listed++;
      const Found scanned = look_up_all(tree, io, true, disable_uninstalled);
      ASSERT_EQ(probed, scanned) << "round " << round << "\nprobed:\n" << probed.text << "\nscanned:\n"
                                 << scanned.text;
    }
  }
  // The probing runs read directories in many of the rounds.
  EXPECT_GT(listed, rounds / 4);
}

}  // namespace
}  // namespace lodex::impl
