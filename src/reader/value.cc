#include "reader/value.h"

#include "base/char_class.h"
#include "base/run_ended.h"
#include "reader/read_context.h"

namespace lodex::impl {

std::string_view trim_view(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && is_blank(text[start])) start++;
  size_t end = text.size();
  while (end > start && is_blank(text[end - 1])) end--;
  return text.substr(start, end - start);
}

void trim_and_sub_into(std::string& result, const ReadContext& file, std::string_view value) {
  expand_variables(
      result, trim_view(value), [&file](std::string_view name) { return file.variable(name); },
      [&file](std::string_view name) {
        const std::string shown(name);
        file.diagnostics().verbose_error("Variable '%s' not defined in '%s'\n", shown.c_str(), file.path);
        end_run(1);
      });
}

}  // namespace lodex::impl
