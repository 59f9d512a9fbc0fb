// The inputs of an answer are complete and exact, on random trees (links,
// shadowed files, uninstalled variants, directories and FIFOs named like
// package files, missing directories, library files): every package file a
// run opened is among them, and changing any path that is not among them
// never changes the answer.
#include <gtest/gtest.h>
#include <lodex/lodex.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "api/client_access.h"
#include "test_support/temp_dir.h"

namespace {

const std::vector<std::string> kNames = {"a", "b", "c", "d", "e", "lib-x"};

// Records the package files runs open.
class OpeningIo : public lodex::impl::Io {
 public:
  int open(const char* path, int flags, mode_t mode) const override {
    const size_t length = strlen(path);
    if (length > 3 && strcmp(path + length - 3, ".lx") == 0) opened.insert(path);
    return Io::open(path, flags, mode);
  }
  mutable std::set<std::string> opened;
};

class Tree {
 public:
  Tree(std::mt19937& random, const TempDir& dir) : random_(random), dir_(dir) {
    for (const char* lib : {"la", "lb"}) {
      lib_dirs_.push_back(dir.path() + "/" + lib);
      mkdir(lib_dirs_.back().c_str(), 0755);
      for (const std::string& name : kNames)
        for (const char* ending : {".so", ".a"})
          if (pick(0, 2) == 0) dir.write(std::string(lib) + "/lib" + name + ending, "");
    }
    const int dirs = pick(1, 4);
    for (int d = 0; d < dirs; ++d) {
      const std::string path = dir.path() + "/d" + std::to_string(d);
      dirs_.push_back(path);
      if (pick(0, 5) == 0) continue;  // missing
      mkdir(path.c_str(), 0755);
      for (const std::string& name : kNames)
        for (const char* suffix : {".lx", "-uninstalled.lx"})
          if (pick(0, suffix[0] == '.' ? 2 : 6) == 0) make(path + "/" + name + suffix);
    }
    for (int i = 0, entries = pick(1, 5); i < entries; ++i) search_path_ += (i ? ":" : "") + dirs_[pick(0, dirs - 1)];
  }

  // A package file, a directory, a FIFO or a link, at the path.
  void make(const std::string& path) {
    switch (pick(0, 7)) {
      case 0: mkdir(path.c_str(), 0755); break;
      case 1: mkfifo(path.c_str(), 0644); break;
      case 2: {
        const std::string target = dir_.path() + "/elsewhere" + std::to_string(pick(0, 3)) + ".lx";
        if (pick(0, 1)) write_package(target);
        if (symlink(target.c_str(), path.c_str()) != 0) ADD_FAILURE() << "symlink " << path;
        link_targets_.push_back(target);
        break;
      }
      default: write_package(path);
    }
  }

  void write_package(const std::string& path) {
    std::string text = "Name: n\nVersion: " + std::to_string(pick(1, 3)) + "\nDescription: d\n";
    for (const char* field : {"Requires", "Requires.private"}) {
      if (pick(0, 2) != 0) continue;
      text += std::string(field) + ": " + kNames[pick(0, kNames.size() - 1)];
      if (pick(0, 2) == 0) text += " >= 2";
      text += "\n";
    }
    text += "Libs: -L" + lib_dirs_[pick(0, 1)] + " -l" + kNames[pick(0, kNames.size() - 1)] + "\n";
    text += "Cflags: -DV" + std::to_string(pick(0, 99)) + "\n";
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "w"), fclose);
    if (file) fputs(text.c_str(), file.get());
  }

  // Every path where a change could matter to some answer, input or not.
  std::vector<std::string> candidates() const {
    std::vector<std::string> paths;
    for (const std::string& dir : dirs_) {
      paths.push_back(dir);
      for (const std::string& name : kNames)
        for (const char* suffix : {".lx", "-uninstalled.lx", ".pc", ""}) paths.push_back(dir + "/" + name + suffix);
    }
    for (const std::string& dir : lib_dirs_)
      for (const std::string& name : kNames)
        for (const char* ending : {".so", ".a"}) paths.push_back(dir + "/lib" + name + ending);
    // What links lead to, often: a link that leads nowhere yet comes to
    // life when its target appears.
    for (int i = 0; i < 4; ++i)
      for (const std::string& target : link_targets_) paths.push_back(target);
    return paths;
  }

  // Creates, changes or removes what is at the path.
  void change(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
      if (pick(0, 1) == 0) {
        mkdir(path.c_str(), 0755);
      } else {
        write_package(path);
      }
    } else if (S_ISDIR(info.st_mode)) {
      write_package(path + "/inside.lx");
    } else if (S_ISREG(info.st_mode) && pick(0, 1) == 0) {
      write_package(path);
    } else {
      unlink(path.c_str());
    }
  }

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  const std::string& search_path() const { return search_path_; }

 private:
  std::mt19937& random_;
  const TempDir& dir_;
  std::vector<std::string> dirs_, lib_dirs_, link_targets_;
  std::string search_path_;
};

// The answer, less its inputs, as one comparable text.
std::string answer_text(const lodex::Answer& answer) {
  std::string text = std::to_string(answer.status()) + "\n" + std::string(answer.out()) + std::string(answer.err());
  for (const lodex::Answer::Package& package : answer.packages())
    text += "package " + std::string(package.key) + " " + std::string(package.version.value_or("-")) + " " +
            std::string(package.file.value_or("-")) + "\n";
  for (const lodex::Answer::Requirement& edge : answer.requirements())
    text += "edge " + std::string(edge.from.value_or("-")) + " " + std::string(edge.to) + "\n";
  for (const lodex::Answer::Flag& flag : answer.flags())
    text += "flag " + std::string(flag.text) + " " + std::string(flag.package) + " " +
            std::string(flag.file.value_or("-")) + "\n";
  return text;
}

// The paths among the answer's inputs: files read, names looked for, and
// everything in a directory read whole or that did not exist.
struct InputSet {
  explicit InputSet(const lodex::Answer& answer) {
    for (const lodex::Answer::InputFile& file : answer.input_files()) {
      paths.insert(std::string(file.path));
      // A file read through a link: the file it leads to.
      if (char* real = realpath(std::string(file.path).c_str(), nullptr)) {
        paths.insert(real);
        free(real);
      }
    }
    for (const lodex::Answer::InputDirectory& dir : answer.input_directories()) {
      std::string path(dir.path);
      if (!dir.exists || dir.listed) whole.insert(path);
      for (std::string_view probe : dir.probes) paths.insert(path + "/" + std::string(probe));
    }
  }
  bool holds(const std::string& path) const {
    if (paths.count(path)) return true;
    for (const std::string& dir : whole)
      if (path == dir || path.compare(0, dir.size() + 1, dir + "/") == 0) return true;
    return false;
  }
  std::set<std::string> paths, whole;
};

TEST(AnswerInputsTest, ChangesOutsideTheInputsNeverChangeTheAnswer) {
  std::mt19937 random(7);
  int changes = 0, trees = 0;
  for (int round = 0; round < 150; ++round) {
    TempDir dir;
    Tree tree(random, dir);
    std::string modules;
    for (int i = 0, count = tree.pick(1, 3); i < count; ++i)
      modules += (i ? " " : "") + kNames[tree.pick(0, kNames.size() - 1)];
    const int options = tree.pick(0, 1) ? LODEX_OPTION_STATIC : 0;
    auto ask = [&](OpeningIo* io) {
      lodex::Client client(std::vector<std::string>{"LODEX_PATH=" + tree.search_path(), "LODEX_LIBDIR=",
                                                    "LODEX_SYSTEM_LIBRARY_PATH="});
      if (io) lodex::impl::client_of(client.get()).io = io;
      return client.answer(modules, options);
    };
    OpeningIo io;
    const lodex::Answer first = ask(&io);
    const std::string before = answer_text(first);
    const InputSet inputs(first);
    for (const std::string& opened : io.opened)
      EXPECT_TRUE(inputs.paths.count(opened)) << opened << " was opened but is no input";
    trees++;
    for (int k = 0; k < 6; ++k) {
      const std::vector<std::string> candidates = tree.candidates();
      const std::string& path = candidates[tree.pick(0, candidates.size() - 1)];
      if (inputs.holds(path)) continue;
      tree.change(path);
      changes++;
      EXPECT_EQ(answer_text(ask(nullptr)), before) << "after a change of " << path << " (not an input), for "
                                                    << modules << " in " << tree.search_path();
    }
  }
  std::cout << changes << " changes outside the inputs of " << trees << " answers\n";
}

// Renames another version over a package file just before it is opened:
// after the search found the file, before its bytes are read.
class RenamingIo : public lodex::impl::Io {
 public:
  RenamingIo(std::string file, std::string other) : file_(std::move(file)), other_(std::move(other)) {}
  int open(const char* path, int flags, mode_t mode) const override {
    if (!renamed_ && path == file_) {
      renamed_ = true;
      if (rename(other_.c_str(), file_.c_str()) != 0) ADD_FAILURE() << "rename " << other_;
    }
    return Io::open(path, flags, mode);
  }

 private:
  std::string file_, other_;
  mutable bool renamed_ = false;
};

// The stamp recorded is that of the bytes the answer took, not of the entry
// the search looked at.
TEST(AnswerInputsTest, AFileReplacedAfterTheSearchIsRecordedAsRead) {
  TempDir dir;
  const std::string file = dir.write("lx/a.lx", "Name: a\nVersion: 1\nDescription: d\n");
  const std::string other = dir.write("a.new", "Name: a\nVersion: 2.0\nDescription: the other\n");
  struct stat replacing;
  ASSERT_EQ(stat(other.c_str(), &replacing), 0);
  RenamingIo io(file, other);
  lodex::Client client(std::vector<std::string>{"LODEX_PATH=" + dir.path() + "/lx", "LODEX_LIBDIR="});
  lodex::impl::client_of(client.get()).io = &io;
  const lodex::Answer answer = client.answer("a", 0);
  ASSERT_EQ(answer.status(), 0) << answer.err();
  ASSERT_EQ(answer.packages().size(), 1u);
  EXPECT_EQ(answer.packages()[0].version, std::optional<std::string_view>("2.0"));
  ASSERT_EQ(answer.input_files().size(), 1u);
  const lodex::Answer::InputFile input = answer.input_files()[0];
  EXPECT_EQ(input.path, file);
  EXPECT_EQ(input.size, replacing.st_size);
  EXPECT_EQ(input.mtime_ns, int64_t(replacing.st_mtim.tv_sec) * 1000000000 + replacing.st_mtim.tv_nsec);
}

}  // namespace
