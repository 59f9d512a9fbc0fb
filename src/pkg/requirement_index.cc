// Finding the requirement that brought a package in.
#include "pkg/pkg.h"

namespace {
constexpr size_t kLinearLimit = 8;
}

const VersionRequirement* RequirementIndex::find(std::string_view name) const {
  if (items_.size() <= kLinearLimit) {
    // Walking backwards makes the newest item for a name win, the same answer the index below
    // gives for longer lists.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
      if ((*it)->name == name) return *it;
    return nullptr;
  }
  // set() only appends, so a changed count is enough to show that the index is stale; it is then
  // rebuilt whole.
  if (indexed_ != items_.size()) {
    // Each name points at its last item.
    index_ = NameIndex();
    unique_.clear();
    for (const VersionRequirement* item : items_) {
      auto key_at = [this](uint32_t i) -> std::string_view { return unique_[i]->name; };
      const uint32_t position = index_.find(item->name, key_at);
      if (position != NameIndex::npos) {
        // Items a, b, a leave two slots: slot 0 holds the second a, and its index entry stays
        // right.
        unique_[position] = item;
      } else {
        index_.insert(item->name, static_cast<uint32_t>(unique_.size()));
        unique_.push_back(item);
      }
    }
    indexed_ = items_.size();
  }
  const uint32_t position =
      index_.find(name, [this](uint32_t i) -> std::string_view { return unique_[i]->name; });
  return position == NameIndex::npos ? nullptr : unique_[position];
}

// Keeps the address, not a copy, so the requirement must stay put for as long as find() may return
// it.
void RequirementIndex::set(const VersionRequirement& requirement) { items_.push_back(&requirement); }
