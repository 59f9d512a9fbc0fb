#include "reader/package_builder.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <type_traits>

namespace lodex::impl {

namespace {

constexpr size_t kLinearLimit = 8;

}  // namespace

void PackageBuilder::reset(std::string_view dir) {
  reset_without_file();
  file_dir = add_text(dir);
}

void PackageBuilder::reset_without_file() {
  bytes_.clear();
  variable_index_.clear();
  name = version = description = url = none;
  requires_specs.clear();
  requires_private_specs.clear();
  conflict_specs.clear();
  libs.clear();
  cflags.clear();
  variables.clear();
  libs_seen = libs_private_seen = 0;
  file_dir = none;
}

uint32_t PackageBuilder::add_text(std::string_view text) {
  const uint32_t length = static_cast<uint32_t>(text.size());
  const size_t at = bytes_.size();
  char* place = bytes_.extend(sizeof length + text.size() + 1);
  memcpy(place, &length, sizeof length);
  if (!text.empty()) memcpy(place + sizeof length, text.data(), text.size());
  place[sizeof length + text.size()] = '\0';
  return static_cast<uint32_t>(at + sizeof length);
}

uint32_t PackageBuilder::begin_text() {
  bytes_.extend(sizeof(uint32_t));
  return static_cast<uint32_t>(bytes_.size());
}

void PackageBuilder::end_text(uint32_t offset) {
  const uint32_t length = static_cast<uint32_t>(bytes_.size() - offset);
  memcpy(bytes_.at(offset - sizeof length), &length, sizeof length);
  bytes_.push_back('\0');
}

uint32_t PackageBuilder::find_variable(std::string_view wanted) const {
  auto name_at = [this](uint32_t i) -> std::string_view {
    return std::string_view(bytes_.data() + variables[i].name, variables[i].name_length);
  };
  if (variable_index_.size() > 0) return variable_index_.find(wanted, name_at);
  for (uint32_t i = 0; i < variables.size(); ++i)
    if (name_at(i) == wanted) return i;
  return NameIndex::npos;
}

const char* PackageBuilder::own_variable(std::string_view wanted) const {
  const uint32_t position = find_variable(wanted);
  return position == NameIndex::npos ? nullptr : bytes_.data() + variables[position].value;
}

bool PackageBuilder::has_variable(std::string_view wanted) const {
  return find_variable(wanted) != NameIndex::npos;
}

void PackageBuilder::add_variable(std::string_view variable_name, std::string_view value) {
  const uint32_t name_offset = add_text(variable_name);
  const uint32_t value_offset = add_text(value);
  variables.push_back({name_offset, static_cast<uint32_t>(variable_name.size()), value_offset});
  const uint32_t position = static_cast<uint32_t>(variables.size() - 1);
  if (variable_index_.size() > 0 || variables.size() > kLinearLimit) {
    auto name_at = [this](uint32_t i) { return std::string_view(bytes_.data() + variables[i].name, variables[i].name_length); };
    if (variable_index_.size() == 0)
      for (uint32_t i = 0; i < position; ++i) variable_index_.insert(name_at(i), i);
    variable_index_.insert(name_at(position), position);
  }
}

PackageFilePtr PackageBuilder::freeze(const KeptParts& keep) const {
  const bool keep_cflags = keep.cflags, keep_libs = keep.libs, keep_variables = keep.variables,
             keep_description = keep.description;
  const std::vector<FlagItem> none_flags;
  const std::vector<VariableItem> none_variables;
  const std::vector<FlagItem>& kept_libs = keep_libs ? libs : none_flags;
  const std::vector<FlagItem>& kept_cflags = keep_cflags ? cflags : none_flags;
  const std::vector<VariableItem>& kept_variables = keep_variables ? variables : none_variables;

  const size_t resolvable = requires_specs.size() + requires_private_specs.size();
  const size_t variable_slots =
      kept_variables.size() > kLinearLimit ? name_index::slots_for(kept_variables.size()) : 0;
  const size_t requirement_slots = resolvable > kLinearLimit ? name_index::slots_for(resolvable) : 0;

  // The texts the record keeps, each copied once.
  size_t text_bytes = 0;
  auto count = [&](uint32_t offset) {
    if (offset != none) text_bytes += length(offset) + 1;
  };
  for (uint32_t field : {name, version, url, file_dir}) count(field);
  if (keep_description) count(description);
  for (const auto* list : {&requires_specs, &requires_private_specs, &conflict_specs})
    for (const Requirement& item : *list) {
      count(item.name);
      count(item.version);
    }
  for (const auto* list : {&kept_libs, &kept_cflags})
    for (const FlagItem& item : *list) count(item.arg);
  for (const VariableItem& item : kept_variables) {
    count(item.name);
    count(item.value);
  }

  PackageFile::Counts counts;
  counts.requires = static_cast<uint32_t>(requires_specs.size());
  counts.requires_private = static_cast<uint32_t>(requires_private_specs.size());
  counts.conflicts = static_cast<uint32_t>(conflict_specs.size());
  counts.libs = static_cast<uint32_t>(kept_libs.size());
  counts.cflags = static_cast<uint32_t>(kept_cflags.size());
  counts.variables = static_cast<uint32_t>(kept_variables.size());
  counts.variable_slots = static_cast<uint32_t>(variable_slots);
  counts.requirement_slots = static_cast<uint32_t>(requirement_slots);
  const PackageFile::Layout layout = PackageFile::layout(counts, text_bytes);

  char* block = static_cast<char*>(::operator new(layout.size));
  PackageFilePtr record(new (block) PackageFile());
  record->counts = counts;
  char* texts = block + layout.texts;
  auto text = [&](uint32_t offset) -> const char* {
    if (offset == none) return nullptr;
    const size_t size = length(offset) + 1;
    char* copy = texts;
    memcpy(copy, bytes_.data() + offset, size);
    texts += size;
    return copy;
  };

  record->name = text(name);
  record->version = text(version);
  record->description = keep_description ? text(description) : (description == none ? nullptr : "");
  record->url = text(url);
  record->file_dir = text(file_dir);

  auto* requirements = reinterpret_cast<VersionRequirement*>(block + layout.requirements);
  size_t next = 0;
  for (const auto* list : {&requires_specs, &requires_private_specs, &conflict_specs})
    for (const Requirement& item : *list) {
      const char* item_name = text(item.name);
      new (requirements + next++)
          VersionRequirement{item_name, text(item.version), item.comparison, length(item.name)};
    }

  auto* flags = reinterpret_cast<Flag*>(block + layout.flags);
  next = 0;
  for (const auto* list : {&kept_libs, &kept_cflags})
    for (const FlagItem& item : *list) new (flags + next++) Flag{text(item.arg), item.type};

  auto* vars = reinterpret_cast<Variable*>(block + layout.variables);
  for (size_t i = 0; i < kept_variables.size(); ++i) {
    const char* variable_name = text(kept_variables[i].name);
    new (vars + i) Variable{variable_name, text(kept_variables[i].value)};
  }

  auto* slots = reinterpret_cast<uint64_t*>(block + layout.slots);
  memset(slots, 0, (variable_slots + requirement_slots) * sizeof(uint64_t));
  if (variable_slots > 0) {
    for (uint32_t i = 0; i < kept_variables.size(); ++i)
      name_index::place(slots, variable_slots, name_index::hash_of(vars[i].name), i);
  }
  if (requirement_slots > 0) {
    uint64_t* index = slots + variable_slots;
    // From the end, so that each name points at its last requirement.
    for (size_t i = resolvable; i-- > 0;) {
      const std::string_view item_name = requirements[i].name;
      if (name_index::find(index, requirement_slots, item_name,
                           [requirements](uint32_t k) -> std::string_view { return requirements[k].name; }) !=
          name_index::npos)
        continue;
      name_index::place(index, requirement_slots, name_index::hash_of(item_name), static_cast<uint32_t>(i));
    }
  }
  return record;
}

}  // namespace lodex::impl
