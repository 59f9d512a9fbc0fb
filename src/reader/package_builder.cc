/*
 * Gathers what is read from one package file and turns it into a PackageFile held in a single
 * block of memory. Until then, texts lie in two byte buffers and the fields keep offsets into
 * them, which stay right when the bytes are copied elsewhere. Both freeze() functions take the
 * same path: counts() gives the numbers, PackageFile::layout() the places, and write_record()
 * copies the bytes and turns offsets into pointers. A reset must come before each new file;
 * freezing leaves the builder as it was.
 */
#include "reader/package_builder.h"

#include <new>

namespace lodex::impl {

namespace {

// Up to this many names are searched one by one; more get an index.
constexpr size_t kLinearLimit = 8;

}  // namespace

// reset_without_file() has to run first, since it empties vars_ and sets file_dir to none. After
// reset(".") file_dir is 0, its length 1, and vars_ holds two bytes; 0 is thus a real offset and
// cannot mean a missing text.
void PackageBuilder::reset(std::string_view dir, const KeptParts& keep) {
  reset_without_file(keep);
  // What ${lxfiledir} stands for goes with the variables.
  file_dir = static_cast<uint32_t>(vars_.size());
  vars_.append(dir);
  vars_.push_back('\0');
  file_dir_length = static_cast<uint32_t>(dir.size());
}

// Buffers, offsets and index are cleared together: an offset left from the file before would point
// at other text, and the index holds positions in variables.
void PackageBuilder::reset_without_file(const KeptParts& keep) {
  keep_ = keep;
  texts_.clear();
  vars_.clear();
  variable_index_.clear();
  name = version = description = url = file_dir = none;
  license = license_file = copyright = source = supplier = none;
  file_dir_length = 0;
  requires_specs.clear();
  field_lines = {};
  requires_private_specs.clear();
  conflict_specs.clear();
  libs.clear();
  cflags.clear();
  cflags_given = 0;
  variables.clear();
  libs_seen = libs_private_seen = 0;
}

// write_record() takes flags from libs and cflags, so a list other than these two would not reach
// the record.
void PackageBuilder::add_flag(std::vector<FlagItem>& list, uint8_t type, std::string_view arg) {
  list.push_back({add_text(arg), static_cast<uint32_t>(arg.size()), type});
}

// The index holds positions, so the name of a candidate is looked up in vars_. Up to the eighth
// variable push_variable() leaves it empty.
uint32_t PackageBuilder::find_indexed_variable(std::string_view wanted) const {
  return variable_index_.find(wanted, [this](uint32_t i) {
    return std::string_view(vars_.data() + variables[i].name, variables[i].name_length);
  });
}

void PackageBuilder::add_variable(std::string_view variable_name, std::string_view value) {
  add_variable_written(variable_name, [value](TextBuffer& buffer) { buffer.append(value); });
}

void PackageBuilder::push_variable(const VariableItem& item) {
  variables.push_back(item);
  const uint32_t position = static_cast<uint32_t>(variables.size() - 1);
  // The ninth variable builds the index: positions 0 to 7 are entered first, then 8. From the
  // tenth on, just the new position is added.
  if (variable_index_.size() > 0 || variables.size() > kLinearLimit) {
    auto name_at = [this](uint32_t i) {
      return std::string_view(vars_.data() + variables[i].name, variables[i].name_length);
    };
    if (variable_index_.size() == 0)
      for (uint32_t i = 0; i < position; ++i) variable_index_.insert(name_at(i), i);
    variable_index_.insert(name_at(position), position);
  }
}

PackageFile::Counts PackageBuilder::counts() const {
  PackageFile::Counts counts;
  counts.requires = static_cast<uint32_t>(requires_specs.size());
  counts.requires_private = static_cast<uint32_t>(requires_private_specs.size());
  counts.conflicts = static_cast<uint32_t>(conflict_specs.size());
  counts.libs = static_cast<uint32_t>(libs.size());
  counts.cflags = static_cast<uint32_t>(cflags.size());
  // Variables that are not kept count as none, which also leaves the record without slots for
  // them.
  counts.variables = keep_.variables ? static_cast<uint32_t>(variables.size()) : 0;
  counts.variable_slots = counts.variables > kLinearLimit ? static_cast<uint32_t>(name_index::slots_for(counts.variables)) : 0;
  return counts;
}

// The counts must be the builder's present ones and the layout made from them: the loops over the
// lists write every item without checking for room.
PackageFile* PackageBuilder::write_record(char* block, const PackageFile::Counts& counts,
                                          const PackageFile::Layout& layout) const {
  PackageFile* record = new (block) PackageFile();
  record->counts = counts;

  // The texts, copied whole: those of the record, then the variables.
  char* const texts = block + layout.texts;
  if (!texts_.empty()) memcpy(texts, texts_.data(), texts_.size());
  char* const vars = texts + texts_.size();
  if (keep_.variables && !vars_.empty()) memcpy(vars, vars_.data(), vars_.size());
  // A field that was not given becomes a null pointer, which keeps it apart from one given as
  // empty.
  auto text = [texts](uint32_t offset) -> const char* { return offset == none ? nullptr : texts + offset; };

  record->name = text(name);
  record->version = text(version);
  // Relies on the zero byte that ends the version's text in the buffer.
  record->version_length = version == none ? 0 : static_cast<uint32_t>(strlen(record->version));
  record->description = text(description);
  record->url = text(url);
  record->field_lines = field_lines;
  record->license = text(license);
  record->license_file = text(license_file);
  record->copyright = text(copyright);
  record->source = text(source);
  record->supplier = text(supplier);
  // The directory lies in vars_, whose bytes are copied just when variables are kept; without them
  // there is nothing to point at.
  record->file_dir = keep_.variables && file_dir != none ? vars + file_dir : nullptr;

  auto* requirements = reinterpret_cast<VersionRequirement*>(block + layout.requirements);
  size_t next = 0;
  // The three lists lie end to end in this order, so the counts are needed to tell where one
  // stops.
  for (const auto* list : {&requires_specs, &requires_private_specs, &conflict_specs})
    for (const Requirement& item : *list)
      new (requirements + next++) VersionRequirement{texts + item.name, text(item.version), item.comparison,
                                                     item.name_length, item.version_length};

  auto* flags = reinterpret_cast<Flag*>(block + layout.flags);
  next = 0;
  for (const auto* list : {&libs, &cflags})
    for (const FlagItem& item : *list) new (flags + next++) Flag{texts + item.arg, item.length, item.type};

  auto* kept_vars = reinterpret_cast<Variable*>(block + layout.variables);
  for (uint32_t i = 0; i < counts.variables; ++i) {
    const VariableItem& item = variables[i];
    new (kept_vars + i) Variable{vars + item.name, vars + item.value, item.name_length, item.value_length};
  }

  auto* slots = reinterpret_cast<uint64_t*>(block + layout.slots);
  // Memory from operator new is not zeroed, so the slots are cleared before the first name is
  // placed.
  memset(slots, 0, counts.variable_slots * sizeof(uint64_t));
  // Hashes the names through the record's own variables, which must therefore be written before
  // this.
  for (uint32_t i = 0; counts.variable_slots > 0 && i < counts.variables; ++i)
    name_index::place(slots, counts.variable_slots, name_index::hash_of(kept_vars[i].name_view()), i);

  return record;
}

PackageFilePtr PackageBuilder::freeze() const {
  // Sizes and contents must describe the same state, so nothing may be added between this and
  // write_record().
  const PackageFile::Counts record_counts = counts();
  const PackageFile::Layout layout = PackageFile::layout(record_counts, text_bytes());
  char* block = static_cast<char*>(::operator new(layout.size));
  return PackageFilePtr(write_record(block, record_counts, layout));
}

PackageFilePtr PackageBuilder::freeze(Arena& arena) const {
  const PackageFile::Counts record_counts = counts();
  const PackageFile::Layout layout = PackageFile::layout(record_counts, text_bytes());
  char* block = static_cast<char*>(arena.allocate(layout.size, alignof(PackageFile)));
  // The memory is the arena's, so the record must not be used after it is gone; the heap version
  // above keeps the default deleter instead.
  return PackageFilePtr(write_record(block, record_counts, layout), PackageFileDeleter{false});
}

}  // namespace lodex::impl
