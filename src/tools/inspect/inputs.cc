#include "tools/inspect/inputs.h"

#include <sys/stat.h>

#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "base/io.h"

namespace lodex::inspect {

namespace {

bool exists(const std::string& path) {
  struct stat info;
  return lodex::impl::stat_path(lodex::impl::system_io(), path.c_str(), &info) == 0;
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

// Characters that make and ninja both read as themselves, anywhere in a name.
bool plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
         (c != '\0' && std::string_view("+,-./_~)]{}@!").find(static_cast<char>(c)) != std::string_view::npos);
}

// How a message names a character.
std::string named(unsigned char c) {
  if (c == '\t') return "tab";
  if (c == '\n') return "line end";
  if (c == '\r') return "carriage return";
  if (c < 0x20 || c == 0x7f) {
    char byte[16];
    snprintf(byte, sizeof byte, "byte 0x%02x", c);
    return byte;
  }
  return std::string("'") + static_cast<char>(c) + "'";
}

// The name as the depfile writes it; false with the reason in problem when
// make or ninja would read it back as something else.
bool escaped(const std::string& name, std::string& out, std::string& problem) {
  auto refuse = [&](const std::string& what) {
    problem = "cannot write '" + name + "' into a depfile: make and ninja do not both read back its " + what;
    return false;
  };
  out.clear();
  if (!name.empty() && name.front() == '~') return refuse("'~' at the start");
  if (!name.empty() && name.back() == ':') return refuse("':' at the end");
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '\\') {
      // Both keep a run of backslashes as it is before a plain character,
      // and each reads it its own way before anything else.
      size_t next = name.find_first_not_of('\\', i);
      if (next == std::string::npos) return refuse("'\\' at the end");
      if (!plain(static_cast<unsigned char>(name[next])))
        return refuse("'\\' before " + named(static_cast<unsigned char>(name[next])));
      out.append(name, i, next - i);
      i = next - 1;
    } else if (c == ' ' || c == '#' || c == ':') {
      out.append(1, '\\').append(1, static_cast<char>(c));
    } else if (c == '$') {
      out.append("$$");
    } else if (plain(c)) {
      out.append(1, static_cast<char>(c));
    } else {
      return refuse(named(c));
    }
  }
  return true;
}

}  // namespace

std::string input_lines(const Answer& answer) {
  // Read with the lodex_output_ calls themselves: an answer may hold many
  // thousands of probes, which the lists of lodex.hpp would copy.
  const lodex_output* output = answer.get();
  std::string text;
  for (size_t i = 0; i < lodex_output_input_file_count(output); ++i)
    text.append("file\t").append(lodex_output_input_file_path(output, i)).append("\n");
  for (size_t i = 0; i < lodex_output_input_directory_count(output); ++i) {
    const std::string_view path = lodex_output_input_directory_path(output, i);
    const char* how = !lodex_output_input_directory_exists(output, i)   ? "missing"
                      : lodex_output_input_directory_listed(output, i) ? "listed"
                                                                       : "probed";
    text.append(lodex_output_input_directory_role(output, i) == LODEX_DIRECTORY_SEARCH ? "search-dir\t"
                                                                                        : "library-dir\t")
        .append(path)
        .append("\t")
        .append(how)
        .append("\n");
    const bool slash = !path.empty() && path.back() == '/';
    for (size_t k = 0; k < lodex_output_input_directory_probe_count(output, i); ++k) {
      text.append("probe\t").append(path);
      if (!slash) text += '/';
      text.append(lodex_output_input_directory_probe(output, i, k)).append("\n");
    }
  }
  for (size_t i = 0; i < lodex_output_input_variable_count(output); ++i) {
    text.append("env\t").append(lodex_output_input_variable_name(output, i));
    if (const char* value = lodex_output_input_variable_value(output, i)) text.append("=").append(value);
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
  std::string name;
  if (!escaped(target, name, problem)) return false;
  std::string rule = name + ":", empty_rules;
  for (const std::string& path : paths) {
    if (!escaped(path, name, problem)) return false;
    rule.append(" \\\n  ").append(name);
    empty_rules.append(name).append(":\n");
  }
  text = rule + "\n" + empty_rules;
  return true;
}

}  // namespace lodex::inspect
