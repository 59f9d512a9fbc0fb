// The keyword table: which handler takes each line of a package file.
#pragma once

namespace lodex::impl {

struct ReadContext;

// Classifies one logical line and stores what it defines: a keyword line
// goes to its handler (unless the loading switches leave it unread), a
// "NAME=value" line defines a variable. The line is a zero-terminated text:
// anything after a NUL byte is not part of it.
void parse_line(ReadContext& file, const char* untrimmed);

}  // namespace lodex::impl
