// Character classes of the POSIX locale. lodex never sets a locale, and these
// hold whatever locale the user has: bytes 0x80 to 0xFF are never blanks,
// letters or digits.
#pragma once

#include <array>
#include <cstdint>

namespace lodex::impl {

enum CharClass : uint8_t {
  kBlank = 1,     // space, tab, line feed, vertical tab, form feed, carriage return
  kComma = 2,     // ','
  kOperator = 4,  // the characters of version operators: < > ! =
  kLetter = 8,
  kDigit = 16,
};

constexpr std::array<uint8_t, 256> make_char_classes() {
  std::array<uint8_t, 256> classes{};
  for (int c = '\t'; c <= '\r'; ++c) classes[c] |= kBlank;
  classes[' '] |= kBlank;
  classes[','] |= kComma;
  for (char c : {'<', '>', '!', '='}) classes[static_cast<unsigned char>(c)] |= kOperator;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= kLetter;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] |= kLetter;
  for (int c = '0'; c <= '9'; ++c) classes[c] |= kDigit;
  return classes;
}
constexpr std::array<uint8_t, 256> kCharClasses = make_char_classes();

inline uint8_t char_class(char c) { return kCharClasses[static_cast<unsigned char>(c)]; }
inline bool is_blank(char c) { return char_class(c) & kBlank; }
inline bool is_digit(char c) { return char_class(c) & kDigit; }
inline bool is_letter(char c) { return char_class(c) & kLetter; }

}  // namespace lodex::impl
