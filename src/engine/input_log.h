// What the answers of a package set depend on, as the set found it: the
// package files it read, and the search directories it consulted and how.
// A file added, removed or changed anywhere else cannot change them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "base/file_stamp.h"
#include "base/name_index.h"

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
    std::string_view name;  // kept by the log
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
    std::vector<Probe> probes;  // entry names looked for in it, in order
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
  // The files' paths, and of each directory its probes' names: each a
  // position in its list. (A probe is a few dozen bytes: none is a block
  // of its own.)
  NameIndex seen_files_;
  std::vector<NameIndex> seen_probes_;
  Arena names_;
};

}  // namespace lodex::impl
