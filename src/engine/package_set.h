// The packages of a run: every name looked up so far, where its package file
// is, and the packages loaded. A client may hand a set that is still true to
// the files on disk to its next run with the same loading switches and
// global variables.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/arena.h"
#include "base/file_stamp.h"
#include "base/io.h"
#include "base/name_index.h"
#include "engine/dir_listing.h"
#include "engine/flags.h"
#include "engine/input_log.h"
#include "engine/package.h"
#include "reader/package_file.h"

namespace lodex::impl {

// What stat said of a path when the set was filled; the set holds only while
// it still says so.
struct Observation {
  std::string path;
  FileStamp stamp;
};

// One name the set knows: where the search path provides NAME.lx, and the
// package registered under it.
struct KnownName {
  enum class Where : uint8_t { unknown, absent, found };

  const char* key = nullptr;
  Package* package = nullptr;
  uint32_t key_length = 0;
  Where where = Where::unknown;
  uint32_t dir = 0;      // the search directory of the file, when found
  int32_t position = 0;  // and its path position
};

// A directory of the search path: whether it could be opened, and its
// position when it could; once many names were probed in it, its listing.
// A listing taken into the set (absorbed) holds only the entries whose type
// takes a stat to tell.
struct SearchDir {
  enum class State : uint8_t { unknown, open, closed };
  State state = State::unknown;
  int32_t position = 0;
  uint32_t probes = 0;
  std::shared_ptr<const DirListing> listing;
  uint32_t probes_before_listing = 16;  // from the directory's size
  bool absorbed = false;
  // Held open while the run probes it, so that names are asked of the
  // directory itself; the engine closes it when the run ends.
  DIR* handle = nullptr;
};

class PackageSet {
 public:
  explicit PackageSet(size_t search_dir_count) : dirs(search_dir_count) {}
  PackageSet(const PackageSet&) = delete;
  PackageSet& operator=(const PackageSet&) = delete;

  uint32_t position_of(std::string_view key) const {
    return index.find(key, [this](uint32_t i) { return std::string_view(names[i].key, names[i].key_length); });
  }
  KnownName* find(std::string_view key) {
    const uint32_t position = position_of(key);
    return position == NameIndex::npos ? nullptr : &names[position];
  }
  KnownName& find_or_add(std::string_view key) {
    const uint32_t hash = name_index::hash_of(key);
    const uint32_t position =
        index.find_hashed(hash, key, [this](uint32_t i) { return std::string_view(names[i].key, names[i].key_length); });
    if (position != NameIndex::npos) return names[position];
    names.emplace_back();
    names.back().key = arena.store(key);
    names.back().key_length = static_cast<uint32_t>(key.size());
    index.insert_hashed(hash, static_cast<uint32_t>(names.size() - 1));
    return names.back();
  }

  // True while every observation still holds.
  bool still_true(const Io& io) const;

  Arena arena;                   // packages, keys and requirement lists
  std::vector<Package*> packages;  // every package registered, in that order
  std::vector<KnownName> names;  // in the order they became known
  NameIndex index;               // key -> position in names
  std::vector<SearchDir> dirs;   // one per search directory
  size_t examined_dirs = 0;      // dirs before this one have their state
  int32_t opened_dirs = 0;
  bool scanned = false;                // every directory was read
  std::vector<uint32_t> scan_order;    // names the scan found, in its order
  std::vector<std::string> dir_names;  // shortened search directories
  std::string probe_path;              // room for the path a probe stats
  // What lstat said of the file of the name a probe found last, for
  // observers that take it for the stamp of that file when it is read
  // (SearchObserver::takes_probe_stamps); an error of -1 for a file found
  // through a link or by its path, whose stamp the reader's fstat gives.
  uint32_t probed_name = UINT32_MAX;  // its index in names
  FileStamp probed_stamp;
  std::vector<PackageFilePtr> own_files;  // records read without a client store
  std::vector<Observation> observations;
  // What the set's answers depend on, when a run asks for it.
  InputLog inputs;
  // False once the set holds something a fresh run could see otherwise: a
  // package met again while it was loading (verification then saw it
  // unfinished), a package read by file name, or a file changed so
  // recently that its stamp proves nothing.
  bool reusable = true;
  uint32_t last_walk_mark = 0;
  // The requirement names the lookups under way have still to ask for,
  // past the ones they are asking for: each may cost a probe of its
  // uninstalled variant and one of itself, so that a directory that many
  // probes would pay for is read at once.
  uint64_t names_pending = 0;

  // Flags texts already assembled, by the question (the packages, the
  // types, whether private linker flags count): a set that does not change
  // gives the same text every time.
  struct AssembledFlags {
    std::string text;
    std::vector<FlagOf> flags;
  };
  std::unordered_map<std::string, AssembledFlags> assembled_flags;
};

}  // namespace lodex::impl
