// Character classes of the POSIX locale, by table: bytes 0x80 to 0xFF are
// never blanks, letters or digits, whatever locale the process or the
// calling thread has (runs themselves work in the C locale).
#pragma once

#include <array>
#include <cstdint>

namespace lodex::impl {

// Class bits.
constexpr uint8_t kBlankClass = 1;     // space, tab, line feed, vertical tab, form feed, carriage return
constexpr uint8_t kCommaClass = 2;     // ','
constexpr uint8_t kOperatorClass = 4;  // the characters of version operators: < > ! =
constexpr uint8_t kLetterClass = 8;
constexpr uint8_t kDigitClass = 16;
constexpr uint8_t kKeywordClass = 32;  // what a keyword or variable name is made of: letters, digits, '_', '.'
constexpr uint8_t kNulClass = 64;      // the zero byte that ends a text

constexpr std::array<uint8_t, 256> make_char_classes() {
  std::array<uint8_t, 256> classes{};
  for (int c = '\t'; c <= '\r'; ++c) classes[c] |= kBlankClass;
  classes[' '] |= kBlankClass;
  classes[','] |= kCommaClass;
  for (char c : {'<', '>', '!', '='}) classes[static_cast<unsigned char>(c)] |= kOperatorClass;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= kLetterClass;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] |= kLetterClass;
  for (int c = '0'; c <= '9'; ++c) classes[c] |= kDigitClass;
  for (int c = 0; c < 256; ++c)
    if (classes[c] & (kLetterClass | kDigitClass)) classes[c] |= kKeywordClass;
  classes[0] |= kNulClass;
  classes['_'] |= kKeywordClass;
  classes['.'] |= kKeywordClass;
  return classes;
}
constexpr std::array<uint8_t, 256> kCharClasses = make_char_classes();

inline uint8_t char_class(char c) { return kCharClasses[static_cast<unsigned char>(c)]; }
inline bool is_blank(char c) { return char_class(c) & kBlankClass; }
inline bool is_digit(char c) { return char_class(c) & kDigitClass; }
inline bool is_letter(char c) { return char_class(c) & kLetterClass; }
inline bool is_keyword_char(char c) { return char_class(c) & kKeywordClass; }

}  // namespace lodex::impl
