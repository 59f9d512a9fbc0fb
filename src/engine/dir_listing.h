// The entries of one directory, as readdir gave them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/name_index.h"
#include "base/text_buffer.h"

namespace lodex::impl {

// A directory's entries as readdir gives them, in its order, each with its
// type (d_type), which tells a regular file from a link or a directory
// without a stat.
class DirListing {
 public:
  // Entries are added in the directory's order; the last one is followed by
  // finish(), which indexes them all at once, when names are to be asked.
  void add(std::string_view name, uint8_t type);
  void finish();
  size_t size() const { return count_; }
  // The type of the entry of that name (DT_UNKNOWN when the system did not
  // say), or -1 when there is none. Only a finished listing is asked.
  int type_of(std::string_view name) const;
  // Calls visit(name, type) for every entry, in order; each name is
  // followed by a zero byte.
  template <typename Visit>
  void for_each(Visit visit) const {
    for (size_t at = 0; at < entries_.size();) {
      const std::string_view name = name_at(static_cast<uint32_t>(at));
      visit(name, static_cast<uint8_t>(entries_.data()[at]));
      at += kHeader + name.size() + 1;
    }
  }

 private:
  // Each entry: its type, the length of its name (two bytes), the name and
  // a zero byte.
  static constexpr size_t kHeader = 3;
  std::string_view name_at(uint32_t at) const {
    uint16_t length;
    memcpy(&length, entries_.data() + at + 1, sizeof length);
    return std::string_view(entries_.data() + at + kHeader, length);
  }

  TextBuffer entries_;
  size_t count_ = 0;
  NameIndex index_;  // name -> offset of its entry
};

// How many names may be asked of a directory of that size (st_size) one by
// one before reading it whole pays (see dir_listing.cc).
uint32_t probes_before_listing(off_t size);

}  // namespace lodex::impl
