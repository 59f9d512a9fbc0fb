// What the answers of a package set depend on, as the set found it: the
// package files it read, and the search directories it consulted and how.
// A file added, removed or changed anywhere else cannot change them.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/file_stamp.h"

namespace lodex::impl {

struct InputLog {
  // What a name looked for was in a directory.
  enum class Found : uint8_t {
    file,         // a regular file (links followed)
    other,        // something else: a directory, a FIFO, a link to neither
    nothing,      // no entry, or a link that leads nowhere
    unreachable,  // not reachable for lodex (permissions)
  };
  struct Probe {
    std::string name;
    Found found;
  };
  struct File {
    std::string path;
    FileStamp stamp;  // when it was read
  };
  struct Directory {
    std::string path;
    bool consulted = false;  // the search reached it
    bool opened = false;     // it could be opened (otherwise it was not there for lodex)
    bool listed = false;     // its entries were read: any entry may matter
    std::deque<Probe> probes;  // entry names looked for in it, in order (they stay in place)
  };

  // Off unless an answer is to hand its inputs out.
  bool on = false;
  std::vector<File> files;       // in the order they were read
  std::vector<Directory> dirs;   // one per search directory, in search order

  InputLog() = default;
  InputLog(const InputLog&) = delete;
  InputLog& operator=(const InputLog&) = delete;

  // Each file and each probe once.
  void add_file(const std::string& path, const FileStamp& stamp);
  void add_probe(size_t dir, std::string_view name, Found found);

 private:
  std::unordered_set<std::string> seen_files_;
  std::vector<std::unordered_set<std::string_view>> seen_probes_;  // of each directory: its probes' names
};

}  // namespace lodex::impl
