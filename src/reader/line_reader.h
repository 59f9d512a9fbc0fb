// The logical lines of a package file, and the parts of one line.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace lodex::impl {

// The bytes of a package file, read from the front. The bytes are the
// reader's own, and *end is a zero byte.
struct ByteSource {
  char* pos;
  char* end;
  // Whether the last line read had to be rewritten: only such a line may
  // hold a NUL byte.
  bool rewritten = false;
};

// Reads one logical line: comments removed, escaped line ends joined. The
// line is followed by a zero byte; it lies in the source when it needs no
// rewriting (its line end is overwritten), otherwise in scratch. Returns
// false when no byte was left.
bool read_one_line(ByteSource& source, std::string& scratch, std::string_view& line);

// The text of a line, which ends at its first NUL byte, if any.
inline std::string_view text_of_line(const ByteSource& source, std::string_view line) {
  if (!source.rewritten) return line;
  return line.substr(0, strnlen(line.data(), line.size()));
}

// A logical line, and the number (from 1) of the physical line it starts
// on.
struct LogicalLine {
  int number;
  std::string text;  // comments removed, continued lines joined
};
// The logical lines of a file's bytes, as read_one_line makes them; a NUL
// byte ends the text of its line.
std::vector<LogicalLine> logical_lines(const std::string& content);

// A line as "KEYWORD: value" or "NAME=value" (or another separator, which
// no handler takes): the keyword, the separator after it, and the value,
// blanks around them left out.
struct LineParts {
  std::string_view keyword;
  char separator = '\0';
  std::string_view value;
};
// False for a line that holds no separator (an empty line, or a keyword
// alone). A zero byte must follow the line, and none be in it.
bool split_line(std::string_view line, LineParts& parts);

}  // namespace lodex::impl
