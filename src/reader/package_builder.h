// The package being read. Its texts are kept as offsets into one buffer
// (each after its length, and followed by a zero byte), so that reading a
// file allocates nothing once the buffers have grown; freeze() then lays the
// finished record out in one block.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/name_index.h"
#include "reader/package_file.h"
#include "reader/reader_switches.h"
#include "reader/text_buffer.h"

namespace lodex::impl {

class PackageBuilder {
 public:
  static constexpr uint32_t none = UINT32_MAX;

  struct Requirement {
    uint32_t name;
    uint32_t version;  // none without a version
    Comparison comparison;
  };
  struct FlagItem {
    uint32_t arg;
    uint8_t type;
  };
  struct VariableItem {
    uint32_t name;
    uint32_t name_length;
    uint32_t value;
  };

  // Starts a new package whose file lies in the directory given, or one
  // that has no file.
  void reset(std::string_view file_dir);
  void reset_without_file();

  // Stores a zero-terminated copy; returns its offset.
  uint32_t add_text(std::string_view text);
  // A text made piece by piece: begin_text(), then appending to bytes(),
  // then end_text() with the offset begin_text() gave. reopen_text() goes
  // on with the last text ended; drop_text() takes it back.
  uint32_t begin_text();
  TextBuffer& bytes() { return bytes_; }
  void end_text(uint32_t offset);
  void reopen_text() { bytes_.pop_back(); }
  void drop_text(uint32_t offset) { bytes_.shrink_to(offset - sizeof(uint32_t)); }

  // A stored text; valid until the next text is stored.
  const char* c_str(uint32_t offset) const { return offset == none ? nullptr : bytes_.data() + offset; }
  uint32_t length(uint32_t offset) const {
    uint32_t value;
    memcpy(&value, bytes_.data() + offset - sizeof value, sizeof value);
    return value;
  }

  // The file's own variable, or null; valid until the next text is stored.
  const char* own_variable(std::string_view name) const;
  bool has_variable(std::string_view name) const;
  void add_variable(std::string_view name, std::string_view value);

  uint32_t name = none;
  uint32_t version = none;
  uint32_t description = none;
  uint32_t url = none;
  uint32_t file_dir = none;
  std::vector<Requirement> requires_specs;
  std::vector<Requirement> requires_private_specs;
  std::vector<Requirement> conflict_specs;
  std::vector<FlagItem> libs;
  std::vector<FlagItem> cflags;
  std::vector<VariableItem> variables;
  int libs_seen = 0;
  int libs_private_seen = 0;

  // The finished record, with the parts keep names (a dropped description
  // is kept as the empty text, so that it is still there).
  PackageFilePtr freeze(const KeptParts& keep = {}) const;

 private:
  uint32_t find_variable(std::string_view name) const;

  TextBuffer bytes_;
  NameIndex variable_index_;  // once there are many variables
};

}  // namespace lodex::impl
