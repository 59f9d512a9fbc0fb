// Trimming and variable substitution of package file values.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/char_class.h"
#include "base/text_buffer.h"
#include "reader/variable_scope.h"

namespace lodex::impl {

struct ReadContext;

// The text without its leading and trailing blanks.
inline std::string_view trim_view(std::string_view text) {
  const char* start = text.data();
  const char* end = start + text.size();
  while (start < end && is_blank(*start)) start++;
  while (end > start && is_blank(end[-1])) end--;
  return std::string_view(start, static_cast<size_t>(end - start));
}

// The most that substitution inserts into the values of one file, all its
// lines together: far more than any real file needs (a few kilobytes), and
// little enough that lines which each double the one before end at once
// rather than take the machine's memory.
inline constexpr size_t kExpansionLimit = size_t(1) << 20;

// Appends the text to result (anything with append(data, size) and
// push_back) with "$$" turned into "$" and every "${name}" replaced by
// lookup(name) (an unclosed "${" takes the rest of the text as the name).
// Inserted values are not scanned again. A name lookup gives no value for
// (is_defined) is handed to undefined(name) and stands for nothing.
// Inserted values are taken from left, the bytes the file may still have
// inserted; a value longer than what is left is handed to too_long(name)
// and stands for nothing.
template <typename Out, typename Lookup, typename Undefined, typename TooLong>
void expand_variables(Out& result, std::string_view text, Lookup lookup, Undefined undefined, size_t& left,
                      TooLong too_long) {
  // A null const char* would not make a string_view that is_defined can tell.
  static_assert(std::is_same_v<decltype(lookup(text)), std::string_view>, "lookup gives a std::string_view");
  const char* const data = text.data();
  const size_t size = text.size();
  size_t pos = 0;
  while (pos < size) {
    // Up to the next "$", everything is copied as it is.
    const void* found = memchr(data + pos, '$', size - pos);
    const size_t dollar = found ? static_cast<size_t>(static_cast<const char*>(found) - data) : size;
    result.append(data + pos, dollar - pos);
    if (dollar == size) return;
    if (dollar + 1 == size) {
      result.push_back('$');
      return;
    }
    const char next = data[dollar + 1];
    if (next == '$') {
      result.push_back('$');
      pos = dollar + 2;
    } else if (next == '{') {
      const size_t name_start = dollar + 2;
      const size_t close = text.find('}', name_start);
      const size_t name_end = close == std::string_view::npos ? size : close;
      const std::string_view name = text.substr(name_start, name_end - name_start);
      const std::string_view value = lookup(name);
      if (!is_defined(value)) {
        undefined(name);
      } else if (value.size() > left) {
        too_long(name);
      } else {
        left -= value.size();
        result.append(value.data(), value.size());
      }
      pos = close == std::string_view::npos ? size : close + 1;
    } else {
      result.push_back('$');
      pos = dollar + 1;
    }
  }
}

// Ends the run: the value names a variable the package file does not see.
[[noreturn]] void undefined_variable(const ReadContext& file, std::string_view name);

// Ends the run: expanding the variable would take the file's values past
// kExpansionLimit.
[[noreturn]] void expansion_too_long(const ReadContext& file, std::string_view name);

// Appends the value, trimmed and expanded for the package being read, to
// result. An undefined variable, or one that takes the file past
// kExpansionLimit, ends the run.
template <typename Out>
void append_trimmed_and_substituted(Out& result, const ReadContext& file, std::string_view value);

// The value trimmed and expanded: the trimmed value itself when it names no
// variable, else its expansion in scratch (followed by a zero byte). An
// undefined variable ends the run.
std::string_view trim_and_sub(const ReadContext& file, std::string_view value, TextBuffer& scratch);

}  // namespace lodex::impl
