#include "reader/line_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/char_class.h"
#include "reader/value.h"

namespace lodex::impl {

namespace {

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
constexpr LineSpecial kLineSpecial;

// The first byte from pos on that a plain line cannot hold: a line feed, a
// comment, a backslash or a NUL byte (which ends the line's text); end when
// there is none. Sixteen bytes at a time where the processor can.
const char* find_line_end_or_special(const char* pos, const char* end) {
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

}  // namespace

bool read_one_line(ByteSource& source, std::string& scratch, std::string_view& line) {
  char* pos = source.pos;
  char* const end = source.end;
  if (pos == end) return false;

  // Most lines hold no comment, no backslash and no NUL byte: they are used
  // where they stand.
  char* plain = const_cast<char*>(find_line_end_or_special(pos, end));
  if (plain == end || *plain == '\n') {
    line = std::string_view(pos, static_cast<size_t>(plain - pos));
    if (plain < end) {
      *plain++ = '\0';
      if (plain < end && *plain == '\r') plain++;  // part of the line end
    }
    source.pos = plain;
    source.rewritten = false;
    return true;
  }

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
    while (pos < end && !kLineSpecial[static_cast<unsigned char>(*pos)]) pos++;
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

bool split_line(std::string_view untrimmed, LineParts& parts) {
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
