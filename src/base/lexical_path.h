// A path written in its one plain form, by its text alone: doubled slashes
// made one, "." components and a trailing slash left out. ".." stays where
// it is (through a symbolic link it need not lead to the parent the text
// shows), and nothing is asked of the file system.
#pragma once

#include <string>
#include <string_view>

namespace lodex::impl {

// Whether the path is in its plain form already (most are: they are taken
// as they are, without a copy).
inline bool is_lexically_normal(std::string_view path) {
  if (path.size() <= 1) return true;  // "", "/", "." and a one-letter name
  if (path.back() == '/') return false;
  if (path[0] == '.' && path[1] == '/') return false;
  if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") return false;
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
    const char next = slash + 1 < path.size() ? path[slash + 1] : '\0';
    if (next == '/') return false;
    if (next == '.' && (slash + 2 == path.size() || path[slash + 2] == '/')) return false;
  }
  return true;
}

// "/usr/lib/x86_64-linux-gnu/" and "/usr//lib/./x86_64-linux-gnu" are both
// "/usr/lib/x86_64-linux-gnu"; "/" stays "/", "./" is ".", "" stays "".
inline std::string lexically_normal_path(std::string_view path) {
  std::string normal;
  normal.reserve(path.size());
  const bool absolute = !path.empty() && path[0] == '/';
  if (absolute) normal += '/';
  size_t at = 0;
  while (at < path.size()) {
    const size_t slash = path.find('/', at);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view component = path.substr(at, end - at);
    if (!component.empty() && component != ".") {
      if (!normal.empty() && normal.back() != '/') normal += '/';
      normal.append(component);
    }
    at = end + 1;
  }
  if (normal.empty() && !path.empty()) normal = ".";
  return normal;
}

}  // namespace lodex::impl
