// The logical lines of a package file, and the parts of one line.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/char_class.h"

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

namespace line_scan {

// The bytes that end a run of plain text in a line.
struct LineSpecial {
  bool bytes[256] = {};
  constexpr LineSpecial() {
    bytes[static_cast<unsigned char>('\n')] = true;
    bytes[static_cast<unsigned char>('#')] = true;
    bytes[static_cast<unsigned char>('\\')] = true;
  }
  constexpr bool operator[](unsigned char c) const { return bytes[c]; }
};
inline constexpr LineSpecial kLineSpecial;

// The first byte from pos on that a plain line cannot hold: a line feed, a
// comment, a backslash or a NUL byte (which ends the line's text); end when
// there is none. Sixteen bytes at a time where the processor can.
inline char* find_line_end_or_special(char* pos, const char* end) {
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n'), hash = _mm_set1_epi8('#'), backslash = _mm_set1_epi8('\\');
  const __m128i nul = _mm_setzero_si128();
  while (end - pos >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos));
    const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, feed), _mm_cmpeq_epi8(bytes, hash)),
                                       _mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, nul)));
    const int mask = _mm_movemask_epi8(found);
    if (mask != 0) return pos + __builtin_ctz(static_cast<unsigned>(mask));
    pos += 16;
  }
#endif
  while (pos < end && !kLineSpecial[static_cast<unsigned char>(*pos)] && *pos != '\0') pos++;
  return pos;
}

}  // namespace line_scan

// Reads a line that holds a comment, a backslash or a NUL byte into
// scratch (see read_one_line).
bool read_rewritten_line(ByteSource& source, std::string& scratch, std::string_view& line);

// Reads one logical line: comments removed, escaped line ends joined. The
// line is followed by a zero byte; it lies in the source when it needs no
// rewriting (its line end is overwritten), otherwise in scratch. Returns
// false when no byte was left.
//
// Most lines hold no comment, no backslash and no NUL byte: they are used
// where they stand, read here, in the reader's own loop.
inline bool read_one_line(ByteSource& source, std::string& scratch, std::string_view& line) {
  char* const pos = source.pos;
  char* const end = source.end;
  if (pos == end) return false;
  char* plain = line_scan::find_line_end_or_special(pos, end);
  if (plain != end && *plain != '\n') return read_rewritten_line(source, scratch, line);
  line = std::string_view(pos, static_cast<size_t>(plain - pos));
  if (plain < end) {
    *plain++ = '\0';
    if (plain < end && *plain == '\r') plain++;  // part of the line end
  }
  source.pos = plain;
  source.rewritten = false;
  return true;
}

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
inline bool split_line(std::string_view untrimmed, LineParts& parts) {
  // The zero byte after the line stops every forward run.
  const char* p = untrimmed.data();
  const char* const end = p + untrimmed.size();
  while (is_blank(*p)) p++;
  const char* const keyword = p;
  while (is_keyword_char(*p)) p++;
  parts.keyword = std::string_view(keyword, static_cast<size_t>(p - keyword));
  while (is_blank(*p)) p++;
  if (p >= end) return false;
  parts.separator = *p++;
  while (is_blank(*p)) p++;
  // The value ends where the line's trailing blanks start.
  const char* value_end = end;
  while (value_end > p && is_blank(value_end[-1])) value_end--;
  parts.value = std::string_view(p, static_cast<size_t>(std::max(value_end, p) - p));
  return true;
}

}  // namespace lodex::impl
