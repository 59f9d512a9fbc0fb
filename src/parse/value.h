// Trimming and variable substitution of package file values.
#pragma once

#include <string>
#include <string_view>

struct Package;

// The text without its leading and trailing blanks.
std::string trim_string(std::string_view text);
// The same, as a view into the text.
std::string_view trim_view(std::string_view text);

// The value trimmed, with "$$" turned into "$" and every "${name}" replaced by
// the variable's value for the package (an unclosed "${" takes the rest of
// the text as the name). Inserted values are not scanned again. An undefined
// variable ends the run; path names the file in the message.
std::string trim_and_sub(const Package& package, std::string_view value, const char* path);
// The same, into a buffer the caller reuses.
void trim_and_sub_into(std::string& result, const Package& package, std::string_view value,
                       const char* path);
