// Bytes written as lowercase hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

namespace lodex::impl {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// Writes two digits for each byte, the high half first (no terminating
// zero).
inline void write_hex(std::string_view bytes, char* out) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    *out++ = kHexDigits[byte >> 4];
    *out++ = kHexDigits[byte & 15];
  }
}

// The digits of the bytes, as a string.
inline std::string hex_string(std::string_view bytes) {
  std::string hex(2 * bytes.size(), '0');
  write_hex(bytes, &hex[0]);
  return hex;
}

// Whether the text is all digits write_hex writes (none is).
inline bool is_hex_digits(std::string_view text) { return text.find_first_not_of(kHexDigits) == text.npos; }

}  // namespace lodex::impl
