// Whether a Source line names a URL: a scheme ("https", "git+ssh", ...)
// followed by "://" and something after it.
#pragma once

#include <string_view>

#include "base/char_class.h"

namespace lodex::impl {

inline bool is_source_url(std::string_view text) {
  const size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0 || colon + 3 == text.size()) return false;
  if (!is_letter(text[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!is_letter(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  for (char c : text)
    if (is_blank(c)) return false;
  return true;
}

}  // namespace lodex::impl
