// The keyword table: which handler takes each line of a package file.
#pragma once

#include <string_view>

namespace lodex::impl {

struct ReadContext;

// Classifies one logical line and stores what it defines: a keyword line
// goes to its handler (unless the loading switches leave it unread), a
// "NAME=value" line defines a variable. The line is its text up to any NUL
// byte, and a zero byte follows it.
void parse_line(ReadContext& file, std::string_view line);

}  // namespace lodex::impl
