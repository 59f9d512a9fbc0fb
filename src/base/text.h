// Small tests and cuts on texts that every layer makes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lodex::impl {

inline bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

inline bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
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
