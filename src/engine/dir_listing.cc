#include "engine/dir_listing.h"

#include <glib.h>

namespace lodex::impl {

void DirListing::add(std::string_view name, uint8_t type) {
  // A directory entry's name is at most 255 bytes long.
  const uint16_t length = static_cast<uint16_t>(name.size());
  char* header = entries_.extend(kHeader);
  header[0] = static_cast<char>(type);
  memcpy(header + 1, &length, sizeof length);
  entries_.append(name);
  entries_.push_back('\0');
  count_++;
}

void DirListing::finish() {
  entries_.shrink_to_fit();
  index_.reserve(count_);
  for (size_t at = 0; at < entries_.size();) {
    const std::string_view name = name_at(static_cast<uint32_t>(at));
    index_.insert(name, static_cast<uint32_t>(at));
    at += kHeader + name.size() + 1;
  }
}

int DirListing::type_of(std::string_view name) const {
  g_assert(index_.size() == count_);
  const uint32_t at = index_.find(name, [this](uint32_t offset) { return name_at(offset); });
  return at == NameIndex::npos ? -1 : static_cast<uint8_t>(entries_.data()[at]);
}

// Reading a directory costs about a quarter of a stat per entry, and one
// entry takes some 32 bytes of the directory's size. A question that probes
// a directory much is likely to probe it more: the directory is read once
// its probes reach 16 and five times the square root of its entries, which
// for a few hundred entries is most of what reading costs, and for a
// hundred thousand a small part of it.
uint32_t probes_before_listing(off_t size) {
  const uint64_t entries = size > 0 ? static_cast<uint64_t>(size) / 32 : 0;
  uint64_t root = 0;  // the integer square root, bit by bit
  for (uint64_t bit = uint64_t(1) << 31; bit > 0; bit >>= 1)
    if ((root + bit) * (root + bit) <= entries) root += bit;
  return static_cast<uint32_t>(16 + 5 * root);
}

}  // namespace lodex::impl
