// A JSON text written piece by piece, indented two blanks a level. Texts
// are UTF-8; a byte that is not part of valid UTF-8 is written as the lone
// surrogate \udc80 to \udcff (U+DC00 plus the byte), so that a reader that
// decodes with "surrogateescape" (as Python's os.fsdecode does) gets the
// original bytes back.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_buffer.h"

namespace lodex::inspect {

class JsonWriter {
 public:
  // The text goes to flush in pieces as it grows (and the rest at finish());
  // flush returns false when it could not write them, and nothing more is
  // handed to it.
  using Flush = bool (*)(void* context, std::string_view text);
  JsonWriter(Flush flush, void* context) : flush_(flush), context_(context) {}

  // An object or array on one line (and all inside it) when on_one_line.
  void begin_object(bool on_one_line = false);
  void end_object();
  void begin_array(bool on_one_line = false);
  void end_array();
  // The name of the next member of the object being written: a name of
  // this program's own, which needs no escapes.
  template <size_t N>
  void key(const char (&name)[N]) {
    value_start();
    // Its length known here, the name is copied in a few moves.
    char* at = room(N + 3);
    at[0] = '"';
    memcpy(at + 1, name, N - 1);
    memcpy(at + N, "\": ", 3);
    after_key_ = true;
  }
  void string(std::string_view text);
  void string_or_null(const std::optional<std::string_view>& text);
  // A C string, or null for none.
  void string_or_null(const char* text);
  void null();
  void boolean(bool value);
  void number(int64_t value);
  // An array of texts, on one line.
  void strings(const std::vector<std::string_view>& texts);

  // A value written whole by the caller, for the long lists of small
  // objects of a document: begin_value() writes what comes before it (as
  // any value), then the caller writes its text with the calls below, which
  // write exactly what they are given, with no separators of their own.
  void begin_value() { value_start(); }
  // A text of this program's own, as it is (its length known here).
  template <size_t N>
  void raw(const char (&text)[N]) {
    memcpy(room(N - 1), text, N - 1);
  }
  // A text as a JSON string; a C string, or null for none.
  void quoted(std::string_view text);
  void quoted_or_null(const char* text);
  void raw_boolean(bool value);
  void raw_number(int64_t value);
  void raw_unsigned(uint64_t value);

  // Hands out what is left; false when any piece could not be written.
  bool finish();

 private:
  // Before a value: nothing after a key, else what separates it from the
  // value before it.
  void value_start() {
    if (after_key_)
      after_key_ = false;
    else
      separate();
  }
  void separate();
  void new_line(bool comma);
  void open(char bracket, bool on_one_line);
  void close(char bracket);
  // length more bytes at the end, to be written.
  char* room(size_t length) { return text_.extend(length); }

  // An open object or array: whether it holds a value yet, and whether it
  // is written on one line. The innermost one is in level_, the ones around
  // it in outer_.
  struct Level {
    bool empty = true;
    bool on_one_line = false;
  };
  lodex::impl::TextBuffer text_;
  Level level_;
  size_t depth_ = 0;
  std::vector<Level> outer_;
  bool after_key_ = false;
  Flush flush_;
  void* context_;
  bool failed_ = false;
};

}  // namespace lodex::inspect
