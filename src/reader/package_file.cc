/*
 * Looks up variables and requirements by name in a finished record, and frees its block. Variables
 * go through the index stored in the record when it has one, else through a scan. For requirements
 * the last one written wins, whether found by a backward scan or through an index built on the
 * side for long lists.
 */
#include "reader/package_file.h"

#include <new>
#include <type_traits>


namespace lodex::impl {

void PackageFileDeleter::operator()(PackageFile* file) const {
  static_assert(std::is_trivially_destructible<PackageFile>::value, "records are freed as blocks");
  // A record in an arena is left alone: its memory belongs to the arena.
  if (owns_block) ::operator delete(static_cast<void*>(file));
}

std::string_view PackageFile::own_variable(std::string_view wanted) const {
  const Span<const Variable> all = variables();
  if (counts.variable_slots > 0) {
    const uint32_t position = name_index::find(slots(), counts.variable_slots, wanted,
                                               [&all](uint32_t i) { return all[i].name_view(); });
    return position == name_index::npos ? std::string_view() : all[position].value_view();
  }
  for (const Variable& variable : all)
    if (variable.name_view() == wanted) return variable.value_view();
  return {};
}

const VersionRequirement* PackageFile::requirement_for(std::string_view wanted) const {
  // The two lists stand one after the other in the record.
  const VersionRequirement* all = requirements();
  // With two Requires items and one Requires.private item this tries 2, 1, 0; the conflicts stored
  // after them are not reached.
  for (size_t i = counts.requires + counts.requires_private; i-- > 0;)
    if (all[i].name_view() == wanted) return &all[i];
  return nullptr;
}

namespace {
constexpr size_t kLinearLimit = 8;
}  // namespace

RequirementsByName::RequirementsByName(const PackageFile& file)
    : file_(file), all_(file.requires_specs().data()) {
  const uint32_t count = static_cast<uint32_t>(file.requires_specs().size() + file.requires_private_specs().size());
  // Up to 8 items the index stays empty, which find() takes as the sign to scan.
  if (count <= kLinearLimit) return;
  auto name_at = [this](uint32_t i) { return all_[i].name_view(); };
  // From the end, so that each name keeps its last position.
  for (uint32_t i = count; i-- > 0;)
    if (index_.find(all_[i].name_view(), name_at) == NameIndex::npos) index_.insert(all_[i].name_view(), i);
}

const VersionRequirement* RequirementsByName::find(std::string_view name) const {
  if (index_.size() == 0) return file_.requirement_for(name);
  const uint32_t position = index_.find(name, [this](uint32_t i) { return all_[i].name_view(); });
  return position == NameIndex::npos ? nullptr : &all_[position];
}

}  // namespace lodex::impl
