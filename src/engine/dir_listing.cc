#include "engine/dir_listing.h"

namespace lodex::impl {

void DirListing::add(std::string_view name, uint8_t type) {
  const uint32_t at = static_cast<uint32_t>(entries_.size());
  entries_.push_back(static_cast<char>(type));
  entries_.append(name);
  entries_.push_back('\0');
  index_.insert(name, at);
}

int DirListing::type_of(std::string_view name) const {
  const uint32_t at = index_.find(name, [this](uint32_t offset) -> std::string_view {
    return std::string_view(entries_.data() + offset + 1);
  });
  return at == NameIndex::npos ? -1 : static_cast<uint8_t>(entries_[at]);
}

}  // namespace lodex::impl
