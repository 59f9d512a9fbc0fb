#include "reader/global_variables.h"

namespace lodex::impl {

namespace {
constexpr size_t kLinearLimit = 8;
}

uint32_t GlobalVariables::find(std::string_view name) const {
  if (index_.size() > 0)
    return index_.find(name, [this](uint32_t i) -> std::string_view { return entries_[i].name; });
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return static_cast<uint32_t>(i);
  return NameIndex::npos;
}

const char* GlobalVariables::lookup(std::string_view name) const {
  const uint32_t position = find(name);
  return position == NameIndex::npos ? nullptr : entries_[position].value.c_str();
}

void GlobalVariables::define(std::string_view name, std::string_view value) {
  entries_.push_back({std::string(name), std::string(value)});
  const uint32_t position = static_cast<uint32_t>(entries_.size() - 1);
  if (index_.size() > 0 || entries_.size() > kLinearLimit) {
    if (index_.size() == 0)
      for (uint32_t i = 0; i < position; ++i) index_.insert(entries_[i].name, i);
    index_.insert(entries_[position].name, position);
  }
  fingerprint_.append(name).push_back('\0');
  fingerprint_.append(value).push_back('\0');
}

}  // namespace lodex::impl
