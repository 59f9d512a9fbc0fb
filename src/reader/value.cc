#include "reader/value.h"

#include "base/char_class.h"
#include "reader/file_reader.h"
#include "engine/engine.h"

namespace lodex::impl {

std::string_view trim_view(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && is_blank(text[start])) start++;
  size_t end = text.size();
  while (end > start && is_blank(text[end - 1])) end--;
  return text.substr(start, end - start);
}

std::string trim_string(std::string_view text) { return std::string(trim_view(text)); }

std::string trim_and_sub(const ReadContext& file, std::string_view value) {
  std::string result;
  trim_and_sub_into(result, file, value);
  return result;
}

void trim_and_sub_into(std::string& result, const ReadContext& file, std::string_view value) {
  const std::string_view text = trim_view(value);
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
      const char* var = file.variable(name);
      if (var == nullptr) {
        const std::string shown(name);
        file.engine.diagnostics.verbose_error("Variable '%s' not defined in '%s'\n", shown.c_str(),
                                              file.path);
        end_run(1);
      }
      result += var;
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

}  // namespace lodex::impl
