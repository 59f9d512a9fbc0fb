#include "tools/inspect/json_writer.h"

#include <array>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lodex::inspect {

namespace {

using Out = lodex::impl::TextBuffer;

// The length of the valid UTF-8 sequence at the start of the text, or 0.
size_t utf8_sequence(std::string_view text) {
  const unsigned char c = static_cast<unsigned char>(text[0]);
  size_t length;
  uint32_t point;
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) {
    length = 2;
    point = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    length = 3;
    point = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    length = 4;
    point = c & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0) != 0x80) return 0;
    point = point << 6 | (next & 0x3f);
  }
  // No overlong forms, no surrogates, nothing above U+10FFFF.
  if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10ffff)) ||
      (point >= 0xd800 && point <= 0xdfff))
    return 0;
  return length;
}

constexpr char kHex[] = "0123456789abcdef";

void append_escape(Out& out, unsigned value) {
  const char escape[6] = {'\\', 'u', kHex[value >> 12 & 15], kHex[value >> 8 & 15], kHex[value >> 4 & 15],
                          kHex[value & 15]};
  out.append(escape, sizeof escape);
}

// Bytes that stand for themselves in a JSON string: printable ASCII but the
// quote and the backslash.
constexpr std::array<bool, 256> make_plain() {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7f; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}
constexpr std::array<bool, 256> kPlain = make_plain();
bool is_plain(unsigned char c) { return kPlain[c]; }

// Whether any of the eight bytes of word is not plain: a control byte, DEL,
// a quote, a backslash or a byte above 0x7f. (Each test may also mark a
// byte above one it rightly marks, which does not change the answer.)
bool word_has_special(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto has_zero = [](uint64_t bytes) { return (bytes - kOnes) & ~bytes & kHigh; };
  return ((word & kHigh) | ((word - 0x20 * kOnes) & ~word & kHigh) | has_zero(word ^ ('"' * kOnes)) |
          has_zero(word ^ ('\\' * kOnes)) | has_zero(word ^ (0x7f * kOnes))) != 0;
}

#if defined(__SSE2__)
// The same for sixteen bytes, a bit a byte.
unsigned special_bytes(__m128i bytes) {
  // As signed bytes, those above 0x7f are below zero, with the control
  // bytes below 0x20.
  const __m128i special =
      _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))),
                   _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7f))));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

uint64_t load64(const char* at) {
  uint64_t word;
  memcpy(&word, at, 8);
  return word;
}
uint32_t load32(const char* at) {
  uint32_t word;
  memcpy(&word, at, 4);
  return word;
}

// Copies the text to to, and says whether every byte of it stands for
// itself (if not, what was copied is of no use). Most texts are short: one
// of eight to sixteen bytes is moved as its first and last eight (which
// may overlap), one of four to seven as its first and last four, a longer
// one in sixteens (eights without SSE2) and its last sixteen; nothing is
// read beyond the text.
bool copy_if_plain(char* to, const char* from, size_t size) {
  if (size >= 16) {
#if defined(__SSE2__)
    auto load = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    auto store = [](char* at, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes); };
    for (size_t pos = 0; pos + 16 <= size; pos += 16) {
      const __m128i bytes = load(from + pos);
      if (special_bytes(bytes)) return false;
      store(to + pos, bytes);
    }
    if (size % 16 == 0) return true;
    const __m128i last = load(from + size - 16);
    if (special_bytes(last)) return false;
    store(to + size - 16, last);
    return true;
#else
    for (size_t pos = 0; pos + 8 <= size; pos += 8) {
      const uint64_t word = load64(from + pos);
      if (word_has_special(word)) return false;
      memcpy(to + pos, &word, 8);
    }
    const uint64_t last = load64(from + size - 8);
    if (word_has_special(last)) return false;
    memcpy(to + size - 8, &last, 8);
    return true;
#endif
  }
  if (size >= 8) {
    const uint64_t head = load64(from), tail = load64(from + size - 8);
#if defined(__SSE2__)
    if (special_bytes(_mm_set_epi64x(static_cast<int64_t>(tail), static_cast<int64_t>(head)))) return false;
#else
    if (word_has_special(head) || word_has_special(tail)) return false;
#endif
    memcpy(to, &head, 8);
    memcpy(to + size - 8, &tail, 8);
    return true;
  }
  if (size >= 4) {
    const uint32_t head = load32(from), tail = load32(from + size - 4);
    if (word_has_special(head | uint64_t{tail} << 32)) return false;
    memcpy(to, &head, 4);
    memcpy(to + size - 4, &tail, 4);
    return true;
  }
  for (size_t pos = 0; pos < size; ++pos) {
    if (!is_plain(static_cast<unsigned char>(from[pos]))) return false;
    to[pos] = from[pos];
  }
  return true;
}

// Where the first byte that is not plain stands, from start on.
size_t plain_run_end(std::string_view text, size_t start) {
  size_t pos = start;
  while (pos + 8 <= text.size() && !word_has_special(load64(text.data() + pos))) pos += 8;
  while (pos < text.size() && is_plain(static_cast<unsigned char>(text[pos]))) pos++;
  return pos;
}

// The text as a JSON string, escaped where it must be. (Apart: the few texts
// that need it do not weigh on the call that copies the others.)
[[gnu::noinline]] void append_escaped(Out& out, std::string_view text) {
  out.push_back('"');
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t run = plain_run_end(text, pos);
    out.append(text.data() + pos, run - pos);
    if (run == text.size()) break;
    pos = run;
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      const size_t length = utf8_sequence(text.substr(pos));
      if (length == 0) {
        append_escape(out, 0xdc00 + c);  // a byte that is no UTF-8
        pos++;
      } else {
        out.append(text.data() + pos, length);
        pos += length;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out.append("\\n", 2);
    } else if (c == '\t') {
      out.append("\\t", 2);
    } else {
      append_escape(out, c);
    }
    pos++;
  }
  out.push_back('"');
}

}  // namespace

// What is written at once: the buffer stays small, so that its pages are few.
constexpr size_t kPiece = 4 * 1024;

bool JsonWriter::finish() {
  if (!failed_ && !text_.empty() && !flush_(context_, std::string_view(text_.data(), text_.size()))) failed_ = true;
  text_.clear();
  return !failed_;
}

void JsonWriter::separate() {
  if (text_.size() >= kPiece) finish();
  if (depth_ == 0) return;
  if (level_.on_one_line) {
    if (!level_.empty) memcpy(room(2), ", ", 2);
  } else {
    new_line(!level_.empty);
  }
  level_.empty = false;
}

// ",\n" (or "\n") and the indentation of the current level.
void JsonWriter::new_line(bool comma) {
  const size_t indent = 2 * depth_;
  char* at = room(comma + 1 + indent);
  if (comma) *at++ = ',';
  *at++ = '\n';
  memset(at, ' ', indent);
}

void JsonWriter::open(char bracket, bool on_one_line) {
  value_start();
  text_.push_back(bracket);
  if (depth_ > 0) outer_.push_back(level_);
  level_ = {true, on_one_line || (depth_ > 0 && level_.on_one_line)};
  depth_++;
}

void JsonWriter::begin_object(bool on_one_line) { open('{', on_one_line); }
void JsonWriter::begin_array(bool on_one_line) { open('[', on_one_line); }

void JsonWriter::close(char bracket) {
  const Level level = level_;
  depth_--;
  if (depth_ > 0) {
    level_ = outer_.back();
    outer_.pop_back();
  }
  // The closing bracket on a line of its own at the level it opened at.
  if (!level.empty && !level.on_one_line) new_line(false);
  text_.push_back(bracket);
  if (depth_ == 0) text_.push_back('\n');
}

void JsonWriter::end_object() { close('}'); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::string(std::string_view text) {
  value_start();
  quoted(text);
}

void JsonWriter::quoted_or_null(const char* text) {
  if (text)
    quoted(text);
  else
    raw("null");
}

void JsonWriter::raw_boolean(bool value) {
  if (value)
    raw("true");
  else
    raw("false");
}

void JsonWriter::quoted(std::string_view text) {
  // Most texts are copied whole as they are tested; the others are written
  // again, escaped.
  const size_t start = text_.size();
  char* at = room(text.size() + 2);
  at[0] = '"';
  if (!copy_if_plain(at + 1, text.data(), text.size())) {
    text_.shrink_to(start);
    append_escaped(text_, text);
    return;
  }
  at[1 + text.size()] = '"';
}

void JsonWriter::string_or_null(const std::optional<std::string_view>& text) {
  if (text)
    string(*text);
  else
    null();
}

void JsonWriter::string_or_null(const char* text) {
  value_start();
  quoted_or_null(text);
}

void JsonWriter::null() {
  value_start();
  raw("null");
}

void JsonWriter::boolean(bool value) {
  value_start();
  raw_boolean(value);
}

void JsonWriter::strings(const std::vector<std::string_view>& texts) {
  begin_array(true);
  for (std::string_view text : texts) string(text);
  end_array();
}

void JsonWriter::number(int64_t value) {
  value_start();
  raw_number(value);
}

void JsonWriter::raw_number(int64_t value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  text_.append(digits, static_cast<size_t>(end.ptr - digits));
}

void JsonWriter::raw_unsigned(uint64_t value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  text_.append(digits, static_cast<size_t>(end.ptr - digits));
}

}  // namespace lodex::inspect
