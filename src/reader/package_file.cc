#include "reader/package_file.h"

#include <new>
#include <type_traits>

#include "base/name_index.h"

namespace lodex::impl {

namespace {

size_t align_up(size_t offset, size_t alignment) { return (offset + alignment - 1) / alignment * alignment; }

}  // namespace

void PackageFileDeleter::operator()(PackageFile* file) const {
  static_assert(std::is_trivially_destructible<PackageFile>::value, "records are freed as blocks");
  ::operator delete(static_cast<void*>(file));
}

PackageFile::Layout PackageFile::layout(const Counts& counts, size_t text_bytes) {
  Layout layout;
  size_t size = sizeof(PackageFile);
  layout.requirements = size = align_up(size, alignof(VersionRequirement));
  size += (counts.requires + counts.requires_private + counts.conflicts) * sizeof(VersionRequirement);
  layout.flags = size = align_up(size, alignof(Flag));
  size += (counts.libs + counts.cflags) * sizeof(Flag);
  layout.variables = size = align_up(size, alignof(Variable));
  size += counts.variables * sizeof(Variable);
  layout.slots = size = align_up(size, alignof(uint64_t));
  size += (counts.variable_slots + counts.requirement_slots) * sizeof(uint64_t);
  layout.texts = size;
  layout.size = size + text_bytes;
  return layout;
}

const char* PackageFile::own_variable(std::string_view wanted) const {
  const Span<const Variable> all = variables();
  if (counts.variable_slots > 0) {
    const uint32_t position = name_index::find(slots(), counts.variable_slots, wanted,
                                               [&all](uint32_t i) -> std::string_view { return all[i].name; });
    return position == name_index::npos ? nullptr : all[position].value;
  }
  for (const Variable& variable : all)
    if (wanted == variable.name) return variable.value;
  return nullptr;
}

const VersionRequirement* PackageFile::requirement_for(std::string_view wanted) const {
  // The two lists stand one after the other in the record.
  const VersionRequirement* all = requirements();
  const size_t count = counts.requires + counts.requires_private;
  if (counts.requirement_slots > 0) {
    const uint32_t position =
        name_index::find(slots() + counts.variable_slots, counts.requirement_slots, wanted,
                         [all](uint32_t i) -> std::string_view { return all[i].name; });
    return position == name_index::npos ? nullptr : &all[position];
  }
  for (size_t i = count; i-- > 0;)
    if (wanted == all[i].name) return &all[i];
  return nullptr;
}

}  // namespace lodex::impl
