/*
 * Gathers the texts and lists of one package while it is read, then freezes them into a record
 * that lies in a single memory block. During building, texts are offsets into bytes_, which may
 * move as it grows; freeze() copies those bytes and turns the offsets into pointers. Short lists
 * are searched one by one, longer ones through a hash index, in the builder as well as in the
 * record. reset() prepares the builder for the next package, and freeze() leaves the builder
 * unchanged.
 */
#include "parse/package_builder.h"

#include <new>
#include <type_traits>

namespace lodex::impl {

namespace {

// Up to 8 entries are scanned; the ninth brings in an index. An empty index is what tells the
// lookups to scan.
constexpr size_t kLinearLimit = 8;

// Rounds up to the next multiple: offset 13 with alignment 8 gives 20 / 8 * 8 = 16, while 16 stays
// 16.
size_t align_up(size_t offset, size_t alignment) { return (offset + alignment - 1) / alignment * alignment; }

}  // namespace

// The record stands at the start of its block, so its address frees everything. No destructor
// runs, hence PackageFile must own nothing outside the block.
void PackageFileDeleter::operator()(PackageFile* file) const {
  static_assert(std::is_trivially_destructible<PackageFile>::value, "records are freed as blocks");
  ::operator delete(static_cast<void*>(file));
}

// Gives null for an unknown name. The text returned lies in the record's block and lives as long
// as the record.
const char* PackageFile::own_variable(std::string_view wanted) const {
  if (!variable_index.empty()) {
    const uint32_t position = variable_index.find(
        wanted, [this](uint32_t i) -> std::string_view { return variables[i].name; });
    return position == name_index::npos ? nullptr : variables[position].value;
  }
  for (const Variable& variable : variables)
    if (wanted == variable.name) return variable.value;
  return nullptr;
}

const VersionRequirement* PackageFile::requirement_for(std::string_view wanted) const {
  // The two lists stand one after the other in the record.
  const VersionRequirement* all = requires_specs.empty() ? requires_private_specs.data()
                                                         : requires_specs.data();
  // Conflicts are left out, though they follow in the same array.
  const size_t count = requires_specs.size() + requires_private_specs.size();
  if (!requirement_index.empty()) {
    const uint32_t position =
        requirement_index.find(wanted, [all](uint32_t i) -> std::string_view { return all[i].name; });
    return position == name_index::npos ? nullptr : &all[position];
  }
  // Going backwards makes the last match win, just as in the index: a name in both lists gives its
  // Requires.private entry.
  for (size_t i = count; i-- > 0;)
    if (wanted == all[i].name) return &all[i];
  return nullptr;
}

void PackageBuilder::reset(std::string_view dir) {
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
  // Has to follow bytes_.clear(), which makes every earlier offset meaningless. The directory is
  // thus the text at offset 0, a valid place, so a missing text needs the separate value none.
  file_dir = add_text(dir);
}

// Returns an offset because a pointer would not survive the next growth. The added zero byte lets
// the text be used as a C string. Offsets have 32 bits, which limits the texts of one package.
uint32_t PackageBuilder::add_text(std::string_view text) {
  const uint32_t offset = static_cast<uint32_t>(bytes_.size());
  bytes_.append(text);
  bytes_.push_back('\0');
  return offset;
}

uint32_t PackageBuilder::find_variable(std::string_view wanted) const {
  auto name_at = [this](uint32_t i) -> std::string_view {
    return std::string_view(bytes_.data() + variables[i].name, variables[i].name_length);
  };
  // Once the index has entries it covers all variables, since add_variable keeps it up to date.
  if (variable_index_.size() > 0) return variable_index_.find(wanted, name_at);
  for (uint32_t i = 0; i < variables.size(); ++i)
    if (name_at(i) == wanted) return i;
  return NameIndex::npos;
}

// The pointer leads into bytes_ and may be invalid after the next add_text(), so use or copy it
// before adding anything.
const char* PackageBuilder::own_variable(std::string_view wanted) const {
  const uint32_t position = find_variable(wanted);
  return position == NameIndex::npos ? nullptr : bytes_.data() + variables[position].value;
}

bool PackageBuilder::has_variable(std::string_view wanted) const {
  return find_variable(wanted) != NameIndex::npos;
}

// Does not look for an existing variable of that name; has_variable() can tell beforehand.
void PackageBuilder::add_variable(std::string_view variable_name, std::string_view value) {
  const uint32_t name_offset = add_text(variable_name);
  const uint32_t value_offset = add_text(value);
  variables.push_back({name_offset, static_cast<uint32_t>(variable_name.size()), value_offset});
  const uint32_t position = static_cast<uint32_t>(variables.size() - 1);
  if (variable_index_.size() > 0 || variables.size() > kLinearLimit) {
    auto name_at = [this](uint32_t i) { return std::string_view(bytes_.data() + variables[i].name, variables[i].name_length); };
    // Runs once, at the ninth variable: positions 0 to 7 are caught up here and 8 is added below.
    // After that each call inserts only its own.
    if (variable_index_.size() == 0)
      for (uint32_t i = 0; i < position; ++i) variable_index_.insert(name_at(i), i);
    variable_index_.insert(name_at(position), position);
  }
}

PackageFilePtr PackageBuilder::freeze() const {
  const size_t requirement_count =
      requires_specs.size() + requires_private_specs.size() + conflict_specs.size();
  // Conflicts are not counted, as requirement_for() does not search them.
  const size_t resolvable = requires_specs.size() + requires_private_specs.size();
  const size_t flag_count = libs.size() + cflags.size();
  const size_t variable_slots = variables.size() > kLinearLimit ? name_index::slots_for(variables.size()) : 0;
  const size_t requirement_slots = resolvable > kLinearLimit ? name_index::slots_for(resolvable) : 0;

  size_t size = sizeof(PackageFile);
  // Each of these lines rounds size up and keeps the result as the start of the next array. The
  // order here is record, requirements, flags, variables, index slots, texts.
  const size_t requirements_at = size = align_up(size, alignof(VersionRequirement));
  size += requirement_count * sizeof(VersionRequirement);
  const size_t flags_at = size = align_up(size, alignof(Flag));
  size += flag_count * sizeof(Flag);
  const size_t variables_at = size = align_up(size, alignof(Variable));
  size += variables.size() * sizeof(Variable);
  const size_t slots_at = size = align_up(size, alignof(uint64_t));
  size += (variable_slots + requirement_slots) * sizeof(uint64_t);
  // Texts need no alignment, so they come last without padding.
  const size_t bytes_at = size;
  size += bytes_.size();

  char* block = static_cast<char*>(::operator new(size));
  // From here the smart pointer owns the block, and its deleter releases it with the matching
  // operator delete.
  PackageFilePtr record(new (block) PackageFile());
  char* texts = block + bytes_at;
  // The bytes are copied as a whole, so every offset still holds relative to texts.
  if (!bytes_.empty()) memcpy(texts, bytes_.data(), bytes_.size());
  auto text = [texts](uint32_t offset) -> const char* { return offset == none ? nullptr : texts + offset; };

  record->name = text(name);
  record->version = text(version);
  record->description = text(description);
  record->url = text(url);
  record->file_dir = text(file_dir);

  auto* requirements = reinterpret_cast<VersionRequirement*>(block + requirements_at);
  // Runs on across the three calls below, so each list starts where the one before ended.
  size_t next = 0;
  auto place_requirements = [&](const std::vector<Requirement>& items) {
    VersionRequirement* first = requirements + next;
    for (const Requirement& item : items)
      new (requirements + next++) VersionRequirement{text(item.name), text(item.version), item.comparison};
    return Span<const VersionRequirement>(first, items.size());
  };
  // Requires and Requires.private must be placed first and in this order: requirement_for() and
  // the index treat them as one array from the start.
  record->requires_specs = place_requirements(requires_specs);
  record->requires_private_specs = place_requirements(requires_private_specs);
  record->conflict_specs = place_requirements(conflict_specs);

  auto* flags = reinterpret_cast<Flag*>(block + flags_at);
  next = 0;
  auto place_flags = [&](const std::vector<FlagItem>& items) {
    Flag* first = flags + next;
    for (const FlagItem& item : items) new (flags + next++) Flag{text(item.arg), item.type};
    return Span<const Flag>(first, items.size());
  };
  record->libs = place_flags(libs);
  record->cflags = place_flags(cflags);

  auto* vars = reinterpret_cast<Variable*>(block + variables_at);
  // The name length is not carried over; in the record a name ends at its zero byte.
  for (size_t i = 0; i < variables.size(); ++i)
    new (vars + i) Variable{text(variables[i].name), text(variables[i].value)};
  record->variables = Span<const Variable>(vars, variables.size());

  auto* slots = reinterpret_cast<uint64_t*>(block + slots_at);
  // The block is raw memory, so the slots must be cleared before anything is placed in them.
  memset(slots, 0, (variable_slots + requirement_slots) * sizeof(uint64_t));
  if (variable_slots > 0) {
    for (uint32_t i = 0; i < variables.size(); ++i)
      name_index::place(slots, variable_slots, name_index::hash_of(vars[i].name), i);
    record->variable_index = FrozenIndex(Span<const uint64_t>(slots, variable_slots));
  }
  if (requirement_slots > 0) {
    // Both indexes share one array, with the requirement slots behind the variable slots.
    uint64_t* index = slots + variable_slots;
    // From the end, so that each name points at its last requirement.
    for (size_t i = resolvable; i-- > 0;) {
      // With the names a, b, a, positions 2 and 1 are placed and 0 is skipped, because a is
      // already there.
      const std::string_view item_name = requirements[i].name;
      if (name_index::find(index, requirement_slots, item_name,
                           [requirements](uint32_t k) -> std::string_view { return requirements[k].name; }) !=
          name_index::npos)
        continue;
      name_index::place(index, requirement_slots, name_index::hash_of(item_name), static_cast<uint32_t>(i));
    }
    record->requirement_index = FrozenIndex(Span<const uint64_t>(index, requirement_slots));
  }
  return record;
}

}  // namespace lodex::impl
