// Small tests and cuts on texts that every layer makes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace lodex::impl {

// Whether two texts hold the same bytes. Names are short: they are compared
// a word at a time, the last word of two loads that may overlap, without a
// call.
inline bool same_text(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  auto load8 = [](const char* at) {
    uint64_t word;
    memcpy(&word, at, 8);
    return word;
  };
  auto load4 = [](const char* at) {
    uint32_t word;
    memcpy(&word, at, 4);
    return word;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (load8(p + i) != load8(q + i)) return false;
    return load8(p + n - 8) == load8(q + n - 8);
  }
  if (n >= 4) return load4(p) == load4(q) && load4(p + n - 4) == load4(q + n - 4);
  return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
}

// (Compared with memcmp, which the compiler makes a few loads for a
// constant affix.)
inline bool starts_with(std::string_view text, std::string_view prefix) {
  return prefix.empty() || (text.size() >= prefix.size() && memcmp(text.data(), prefix.data(), prefix.size()) == 0);
}

inline bool ends_with(std::string_view text, std::string_view suffix) {
  return suffix.empty() || (text.size() >= suffix.size() &&
                            memcmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0);
}

// Calls visit(component) for every component of the text between the
// delimiters, empty ones included. An empty text has no component at all,
// as g_strsplit gives it.
template <typename Visit>
void for_each_component(std::string_view text, char delimiter, Visit visit) {
  if (text.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(delimiter, start);
    visit(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

// Appends a copy of every ':'-separated component of the text.
inline void append_path_list(std::vector<std::string>& list, std::string_view text) {
  for_each_component(text, ':', [&](std::string_view component) { list.emplace_back(component); });
}

}  // namespace lodex::impl
