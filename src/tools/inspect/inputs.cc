#include "tools/inspect/inputs.h"

#include <sys/stat.h>

#include <unordered_set>

namespace lodex::inspect {

namespace {

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The path, or its nearest ancestor that exists ("." for a relative path
// whose every ancestor is missing).
std::string existing(std::string path) {
  while (!path.empty() && !exists(path)) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    path.resize(slash == 0 ? 1 : slash);
  }
  return path.empty() ? "." : path;
}

std::string joined(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
}

}  // namespace

std::string input_lines(const Answer& answer) {
  std::string text;
  for (const Answer::InputFile& file : answer.input_files()) text.append("file\t").append(file.path).append("\n");
  for (const Answer::InputDirectory& directory : answer.input_directories()) {
    const char* how = !directory.exists ? "missing" : directory.listed ? "listed" : "probed";
    text.append(directory.role == LODEX_DIRECTORY_SEARCH ? "search-dir\t" : "library-dir\t")
        .append(directory.path)
        .append("\t")
        .append(how)
        .append("\n");
    for (std::string_view probe : directory.probes)
      text.append("probe\t").append(joined(directory.path, probe)).append("\n");
  }
  for (const Answer::InputVariable& variable : answer.input_variables()) {
    text.append("env\t").append(variable.name);
    if (variable.value) text.append("=").append(*variable.value);
    text.append("\n");
  }
  return text;
}

std::vector<std::string> watched_paths(const Answer& answer) {
  std::vector<std::string> paths;
  std::unordered_set<std::string> seen;
  auto add = [&](std::string path) {
    if (seen.insert(path).second) paths.push_back(std::move(path));
  };
  for (const Answer::InputFile& file : answer.input_files()) add(existing(std::string(file.path)));
  for (const Answer::InputDirectory& directory : answer.input_directories())
    add(existing(std::string(directory.path)));
  return paths;
}

bool depfile(const std::string& target, const std::vector<std::string>& paths, std::string& text,
             std::string& problem) {
  auto escaped = [](const std::string& path) {
    std::string out;
    for (char c : path) {
      if (c == ' ' || c == '#') out += '\\';
      if (c == '$') out += '$';
      out += c;
    }
    return out;
  };
  auto representable = [&](const std::string& path) {
    if (path.find_first_of("\r\n") == std::string::npos) return true;
    problem = path;
    return false;
  };
  if (!representable(target)) return false;
  text = escaped(target) + ":";
  for (const std::string& path : paths) {
    if (!representable(path)) return false;
    text += " \\\n  " + escaped(path);
  }
  text += "\n";
  return true;
}

}  // namespace lodex::inspect
