/*
 * Stores global variables in definition order and finds them by a linear scan or, once there are
 * many, through an index of entry positions. Each definition also extends the fingerprint. The
 * built-in pair is made separately and fed through define like any other.
 */
#include "reader/global_variables.h"

namespace lodex::impl {

namespace {
constexpr size_t kLinearLimit = 8;
}

uint32_t GlobalVariables::find_indexed(std::string_view name) const {
  return index_.find(name, [this](uint32_t i) -> std::string_view { return entries_[i].name; });
}

// The pointer leads into the entry, so a later define, which may move the entries, can invalidate
// it.
const char* GlobalVariables::lookup(std::string_view name) const {
  const uint32_t position = find(name);
  return position == NameIndex::npos ? nullptr : entries_[position].value.c_str();
}

void GlobalVariables::define(std::string_view name, std::string_view value) {
  entries_.push_back({std::string(name), std::string(value)});
  const uint32_t position = static_cast<uint32_t>(entries_.size() - 1);
  // The ninth definition builds the index: positions 0 to 7 go in first, then 8. Later ones add
  // only themselves.
  if (index_.size() > 0 || entries_.size() > kLinearLimit) {
    if (index_.size() == 0)
      for (uint32_t i = 0; i < position; ++i) index_.insert(entries_[i].name, i);
    index_.insert(entries_[position].name, position);
  }
  // The zero bytes keep pairs apart: "ab", "c" differs from "a", "bc".
  fingerprint_.append(name).push_back('\0');
  fingerprint_.append(value).push_back('\0');
}

}  // namespace lodex::impl

namespace lodex::impl {

namespace {
constexpr std::string_view kSysrootDir = "lx_sysrootdir";
constexpr std::string_view kTopBuildDir = "lx_top_builddir";
}  // namespace

std::array<GlobalDefinition, 2> builtin_globals(const std::optional<std::string>& sysroot,
                                                const std::optional<std::string>& top_build_dir) {
  // The views point into the caller's strings, which must outlive the result.
  return {GlobalDefinition{kSysrootDir, sysroot ? std::string_view(*sysroot) : "/"},
          GlobalDefinition{kTopBuildDir, top_build_dir ? std::string_view(*top_build_dir) : "$(top_builddir)"}};
}

GlobalVariables default_global_variables() {
  GlobalVariables globals;
  for (const auto& [name, value] : builtin_globals(std::nullopt, std::nullopt)) globals.define(name, value);
  return globals;
}

bool is_builtin_global(std::string_view name) { return name == kSysrootDir || name == kTopBuildDir; }

}  // namespace lodex::impl
