/*
 * Expands the variables in a file's values, and ends the run when one is undefined or past the
 * limit. Substitution looks names up in the file being read and draws on its one expansion_left,
 * so the limit spans all values read with that context.
 */
#include "reader/value.h"

#include "base/char_class.h"
#include "base/run_ended.h"
#include "reader/read_context.h"

namespace lodex::impl {

void undefined_variable(const ReadContext& file, std::string_view name) {
  const std::string shown(name);
  file.diagnostics().verbose_error("Variable '%s' not defined in '%s'\n", shown.c_str(), file.path);
  end_run(1);
}

void expansion_too_long(const ReadContext& file, std::string_view name) {
  const std::string shown(name);
  file.diagnostics().verbose_error("Variable '%s' not expanded in '%s': the file's variables would expand to more "
                                   "than %zu bytes\n",
                                   shown.c_str(), file.path, kExpansionLimit);
  end_run(1);
}

template <typename Out>
void append_trimmed_and_substituted(Out& result, const ReadContext& file, std::string_view value) {
  expand_variables(
      result, trim_view(value), [&file](std::string_view name) { return file.variable(name); },
      [&file](std::string_view name) { undefined_variable(file, name); }, file.expansion_left,
      [&file](std::string_view name) { expansion_too_long(file, name); });
}
// The template's body is only here, so each output type used elsewhere needs its line.
template void append_trimmed_and_substituted(std::string&, const ReadContext&, std::string_view);
template void append_trimmed_and_substituted(TextBuffer&, const ReadContext&, std::string_view);

std::string_view trim_and_sub(const ReadContext& file, std::string_view value, TextBuffer& scratch) {
  const std::string_view trimmed = trim_view(value);
  // Without a '$' the result views the caller's text, with no zero byte added.
  if (trimmed.empty() || memchr(trimmed.data(), '$', trimmed.size()) == nullptr) return trimmed;
  scratch.clear();
  append_trimmed_and_substituted(scratch, file, trimmed);
  // Taken before the zero byte, so "a$$b" gives 3; push_back() may move the bytes, so data() is
  // read after it.
  const size_t size = scratch.size();
  scratch.push_back('\0');
  return std::string_view(scratch.data(), size);
}

}  // namespace lodex::impl
