// Character classes of the POSIX locale. lodex never sets a locale, and these
// hold whatever locale the user has: bytes 0x80 to 0xFF are never blanks,
// letters or digits.
#pragma once

// Space, tab, line feed, vertical tab, form feed, carriage return.
inline bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
