/*
 * Expands a package file value in one left-to-right pass: the value is trimmed, then copied piece
 * by piece into the result, with each reference looked up through package_get_var.
 */
#include "parse/value.h"

#include <optional>

#include "char_class.h"
#include "main/diagnostics.h"
#include "pkg/pkg.h"

std::string trim_string(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && is_blank(text[start])) start++;
  size_t end = text.size();
  while (end > start && is_blank(text[end - 1])) end--;
  return std::string(text.substr(start, end - start));
}

std::string trim_and_sub(const Package& package, std::string_view value, const char* path) {
  const std::string text = trim_string(value);
  std::string result;
  result.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    // A '$' in last place has nothing to pair with and is copied as it is: "a$" stays "a$".
    const bool dollar = text[pos] == '$' && pos + 1 < text.size();
    if (dollar && text[pos + 1] == '$') {
      result += '$';
      pos += 2;
    } else if (dollar && text[pos + 1] == '{') {
      const size_t name_start = pos + 2;
      const size_t close = text.find('}', name_start);
      // The first '}' ends the name, so "${a${b}}" looks up "a${b" and leaves the last '}' as
      // text.
      const size_t name_end = close == std::string::npos ? text.size() : close;
      const std::string name = text.substr(name_start, name_end - name_start);
      std::optional<std::string> var = package_get_var(package, name);
      if (!var) {
        verbose_error("Variable '%s' not defined in '%s'\n", name.c_str(), path);
        // The dereference below relies on this call not returning.
        lodex_exit(1);
      }
      result += *var;
      pos = close == std::string::npos ? text.size() : close + 1;
    } else {
      result += text[pos++];
    }
  }
  return result;
}
