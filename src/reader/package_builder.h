// The package being read. Its texts are kept as offsets into two buffers,
// so that reading a file allocates nothing once the buffers have grown:
// one holds what the record keeps, each text followed by a zero byte, in the
// layout the record copies whole; the other the variables, which the record
// keeps only when asked to. freeze() then lays the finished record out in
// one block.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "base/name_index.h"
#include "base/text.h"
#include "reader/package_file.h"
#include "reader/reader_switches.h"
#include "base/text_buffer.h"

namespace lodex::impl {

class PackageBuilder {
 public:
  static constexpr uint32_t none = UINT32_MAX;

  struct Requirement {
    uint32_t name;
    uint32_t name_length;
    uint32_t version;  // none without a version
    uint32_t version_length;
    Comparison comparison;
  };
  struct FlagItem {
    uint32_t arg;
    uint32_t length;
    uint8_t type;
  };
  struct VariableItem {
    uint32_t name;
    uint32_t name_length;
    uint32_t value;
    uint32_t value_length;
  };

  // Starts a new package whose file lies in the directory given, or one
  // that has no file, whose record keeps the parts given (a dropped
  // description is kept as the empty text, so that it is still there).
  void reset(std::string_view file_dir, const KeptParts& keep = {});
  void reset_without_file(const KeptParts& keep = {});
  const KeptParts& keep() const { return keep_; }

  // Stores a zero-terminated copy of a text the record keeps; returns its
  // offset.
  uint32_t add_text(std::string_view text) {
    const uint32_t at = static_cast<uint32_t>(texts_.size());
    char* place = texts_.extend(text.size() + 1);
    TextBuffer::copy(place, text.data(), text.size());
    place[text.size()] = '\0';
    return at;
  }
  // A text made piece by piece: begin_text(), then appending to bytes(),
  // then end_text() with the offset begin_text() gave, which gives its
  // length. reopen_text() goes on with the last text ended; drop_text()
  // takes it back.
  uint32_t begin_text() { return static_cast<uint32_t>(texts_.size()); }
  TextBuffer& bytes() { return texts_; }
  uint32_t end_text(uint32_t offset) {
    const uint32_t length = static_cast<uint32_t>(texts_.size() - offset);
    texts_.push_back('\0');
    return length;
  }
  void reopen_text() { texts_.pop_back(); }
  void drop_text(uint32_t offset) { texts_.shrink_to(offset); }
  // A stored text; valid until the next text is stored.
  const char* c_str(uint32_t offset) const { return offset == none ? nullptr : texts_.data() + offset; }

  // A flag, its text stored.
  void add_flag(std::vector<FlagItem>& list, uint8_t type, std::string_view arg);

  // The file's own variable (a view with a null data() when there is
  // none); valid until the next text or variable is stored.
  std::string_view own_variable(std::string_view name) const {
    const uint32_t position = find_variable(name);
    if (position == NameIndex::npos) return {};
    return std::string_view(vars_.data() + variables[position].value, variables[position].value_length);
  }
  bool has_variable(std::string_view name) const { return find_variable(name) != NameIndex::npos; }
  void add_variable(std::string_view name, std::string_view value);
  // Adds a variable whose value write(buffer) appends to the buffer given;
  // the variable is not seen before it is added. Returns its value.
  template <typename Write>
  std::string_view add_variable_written(std::string_view name, Write write) {
    const uint32_t name_offset = static_cast<uint32_t>(vars_.size());
    vars_.append(name);
    vars_.push_back('\0');
    const uint32_t value_offset = static_cast<uint32_t>(vars_.size());
    write(vars_);
    const uint32_t value_length = static_cast<uint32_t>(vars_.size() - value_offset);
    vars_.push_back('\0');
    push_variable({name_offset, static_cast<uint32_t>(name.size()), value_offset, value_length});
    return std::string_view(vars_.data() + value_offset, value_length);
  }
  // The directory of the file, for "lxfiledir"; a null data() without one.
  std::string_view file_dir_text() const {
    return file_dir == none ? std::string_view() : std::string_view(vars_.data() + file_dir, file_dir_length);
  }

  uint32_t name = none;
  uint32_t version = none;
  uint32_t description = none;
  uint32_t url = none;
  uint32_t license = none, license_file = none, copyright = none, source = none, supplier = none;
  uint32_t file_dir = none;  // in the variables' buffer
  uint32_t file_dir_length = 0;
  std::vector<Requirement> requires_specs;
  std::vector<Requirement> requires_private_specs;
  std::vector<Requirement> conflict_specs;
  PackageFile::FieldLines field_lines;
  // The flags the record keeps; flags of a part it does not keep are
  // checked and counted, not stored.
  std::vector<FlagItem> libs;
  std::vector<FlagItem> cflags;
  uint32_t cflags_given = 0;
  std::vector<VariableItem> variables;
  int libs_seen = 0;
  int libs_private_seen = 0;

  // The finished record, in a block of its own or in the arena.
  PackageFilePtr freeze() const;
  PackageFilePtr freeze(Arena& arena) const;

 private:
  // Few variables are searched one by one; many get an index.
  uint32_t find_variable(std::string_view name) const {
    if (variable_index_.size() > 0) return find_indexed_variable(name);
    for (uint32_t i = 0; i < variables.size(); ++i)
      if (same_text(std::string_view(vars_.data() + variables[i].name, variables[i].name_length), name)) return i;
    return NameIndex::npos;
  }
  uint32_t find_indexed_variable(std::string_view name) const;
  void push_variable(const VariableItem& item);
  PackageFile::Counts counts() const;
  size_t text_bytes() const { return texts_.size() + (keep_.variables ? vars_.size() : 0); }
  PackageFile* write_record(char* block, const PackageFile::Counts& counts, const PackageFile::Layout& layout) const;

  KeptParts keep_;
  TextBuffer texts_;
  TextBuffer vars_;
  NameIndex variable_index_;  // once there are many variables
};

}  // namespace lodex::impl
