// Trimming and variable substitution of package file values.
#pragma once

#include <string>
#include <string_view>

namespace lodex::impl {

struct ReadContext;

// The text without its leading and trailing blanks.
std::string_view trim_view(std::string_view text);

// The text with "$$" turned into "$" and every "${name}" replaced by
// lookup(name) (an unclosed "${" takes the rest of the text as the name),
// into result. Inserted values are not scanned again. A name lookup gives
// null for is handed to undefined(name) and stands for nothing.
template <typename Lookup, typename Undefined>
void expand_variables(std::string& result, std::string_view text, Lookup lookup, Undefined undefined) {
  result.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    const bool dollar = text[pos] == '$' && pos + 1 < text.size();
    if (dollar && text[pos + 1] == '$') {
      result += '$';
      pos += 2;
    } else if (dollar && text[pos + 1] == '{') {
      const size_t name_start = pos + 2;
      const size_t close = text.find('}', name_start);
      const size_t name_end = close == std::string_view::npos ? text.size() : close;
      const std::string_view name = text.substr(name_start, name_end - name_start);
      if (const char* value = lookup(name))
        result += value;
      else
        undefined(name);
      pos = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      // Up to the next "$", everything is copied as it is.
      const size_t next = text.find('$', pos + 1);
      const size_t run_end = next == std::string_view::npos ? text.size() : next;
      result.append(text.data() + pos, run_end - pos);
      pos = run_end;
    }
  }
}

// The value trimmed and expanded for the package being read, into result.
// An undefined variable ends the run.
void trim_and_sub_into(std::string& result, const ReadContext& file, std::string_view value);

}  // namespace lodex::impl
