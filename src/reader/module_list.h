// Module lists: "foo >= 1.2, bar" in Requires, Requires.private and Conflicts
// lines, and the package names of the command line.
#pragma once

#include <string_view>
#include <vector>

#include "reader/version_requirement.h"

namespace lodex::impl {

class Diagnostics;

// One item of a module list, as views into the text it came from.
struct ModuleItem {
  std::string_view name;
  std::string_view version;  // empty exactly when comparison is any
  Comparison comparison = Comparison::any;
};

// Cuts the text into items (views into the text). An item may begin with the
// blanks and commas that separated it from the one before.
std::vector<std::string_view> split_module_list(std::string_view text);

// One item cut from a list, read: what it says, or what is wrong with it.
struct ParsedItem {
  enum class Problem { none, empty_name, unknown_operator, missing_version };
  ModuleItem item;
  Problem problem = Problem::none;
  std::string_view op;  // the operator as written
};
ParsedItem parse_module_item(std::string_view item);

// Parses every item of the text into items (emptied first). A malformed
// item ends the run; path names the file in the message ("(command line
// arguments)" for the command line).
void parse_module_list(Diagnostics& diagnostics, std::string_view text, const char* path,
                       std::vector<ModuleItem>& items);

}  // namespace lodex::impl
