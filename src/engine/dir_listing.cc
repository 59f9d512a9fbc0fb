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

}  // namespace lodex::impl
