#include "reader/line_reader.h"

#include <algorithm>
#include <cstring>

#include "base/char_class.h"
#include "reader/value.h"

namespace lodex::impl {

bool read_rewritten_line(ByteSource& source, std::string& scratch, std::string_view& line) {
  char* pos = source.pos;
  char* const end = source.end;
  source.rewritten = true;
  scratch.clear();
  bool in_comment = false;
  while (pos < end) {
    if (in_comment) {
      // A comment runs to the line feed; nothing in it escapes anything.
      char* feed = static_cast<char*>(memchr(pos, '\n', static_cast<size_t>(end - pos)));
      pos = feed ? feed : end;
      in_comment = false;
      continue;
    }
    const char* run = pos;
    while (pos < end && !line_scan::kLineSpecial[static_cast<unsigned char>(*pos)]) pos++;
    scratch.append(run, static_cast<size_t>(pos - run));
    if (pos == end) break;

    const char c = *pos++;
    if (c == '\n') {
      // The line ends; a carriage return right after belongs to its end.
      if (pos < end && *pos == '\r') pos++;
      break;
    }
    if (c == '#') {
      in_comment = true;
      continue;
    }
    // A backslash escapes the next byte.
    if (pos == end) {
      scratch += '\\';
      break;
    }
    const char escaped = *pos++;
    if (escaped == '#') {
      scratch += '#';
    } else if (escaped == '\n' || escaped == '\r') {
      // A continued line; CR LF and LF CR count as one line end.
      const char pair = escaped == '\n' ? '\r' : '\n';
      if (pos < end && *pos == pair) pos++;
    } else {
      scratch += '\\';
      scratch += escaped;
    }
  }
  source.pos = pos;
  line = scratch;
  return true;
}

std::vector<LogicalLine> logical_lines(const std::string& content) {
  std::string bytes = content;  // the reader works in place
  ByteSource source{bytes.data(), bytes.data() + bytes.size()};
  std::string scratch;
  std::string_view line;
  std::vector<LogicalLine> lines;
  int number = 1;
  for (;;) {
    const size_t before = static_cast<size_t>(source.pos - bytes.data());
    if (!read_one_line(source, scratch, line)) break;
    lines.push_back({number, std::string(line.data())});
    const size_t after = static_cast<size_t>(source.pos - bytes.data());
    number += static_cast<int>(std::count(content.begin() + before, content.begin() + after, '\n'));
  }
  return lines;
}

}  // namespace lodex::impl
