// A JSON text written piece by piece, indented two blanks a level. Texts
// are UTF-8; a byte that is not part of valid UTF-8 is written as the lone
// surrogate \udc80 to \udcff (U+DC00 plus the byte), so that a reader that
// decodes with "surrogateescape" (as Python's os.fsdecode does) gets the
// original bytes back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lodex::inspect {

class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The name of the next member of the object being written.
  void key(std::string_view name);
  void string(std::string_view text);
  void string_or_null(const std::optional<std::string_view>& text);
  void null();
  void boolean(bool value);
  void number(int64_t value);
  // An array of texts, on one line.
  void strings(const std::vector<std::string_view>& texts);

  // The document so far, with a line end once it is whole.
  const std::string& text() const { return text_; }

 private:
  void value_start();
  void close(char bracket);

  struct Level {
    bool empty = true;
  };
  std::string text_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// The text as a JSON string, quotes included.
std::string json_quoted(std::string_view text);

}  // namespace lodex::inspect
