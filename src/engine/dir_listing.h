// The entries of one directory, as readdir gave them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/name_index.h"

namespace lodex::impl {

// A directory's entries as readdir gives them, in its order, each with its
// type (d_type), which tells a regular file from a link or a directory
// without a stat.
class DirListing {
 public:
  void add(std::string_view name, uint8_t type);
  // The type of the entry of that name (DT_UNKNOWN when the system did not
  // say), or -1 when there is none.
  int type_of(std::string_view name) const;
  // Calls visit(name, type) for every entry, in order.
  template <typename Visit>
  void for_each(Visit visit) const {
    for (size_t at = 0; at < entries_.size();) {
      const uint8_t type = static_cast<uint8_t>(entries_[at]);
      const char* name = entries_.data() + at + 1;
      const size_t length = strlen(name);
      visit(std::string_view(name, length), type);
      at += length + 2;
    }
  }

 private:
  std::string entries_;  // for each: its type, its name, a zero byte
  NameIndex index_;      // name -> offset of its type byte
};

}  // namespace lodex::impl
