// Trimming and variable substitution of package file values.
#pragma once

#include <string>
#include <string_view>

namespace lodex::impl {

struct ReadContext;

// The text without its leading and trailing blanks.
std::string_view trim_view(std::string_view text);
std::string trim_string(std::string_view text);

// The value trimmed, with "$$" turned into "$" and every "${name}" replaced by
// the variable's value for the package being read (an unclosed "${" takes
// the rest of the text as the name), into result. Inserted values are not
// scanned again. An undefined variable ends the run.
void trim_and_sub_into(std::string& result, const ReadContext& file, std::string_view value);
std::string trim_and_sub(const ReadContext& file, std::string_view value);

}  // namespace lodex::impl
