// Module lists: "foo >= 1.2, bar" in Requires, Requires.private and Conflicts
// lines, and the package names of the command line.
#pragma once

#include <string_view>
#include <vector>

#include "engine/pkg.h"

namespace lodex::impl {

class Diagnostics;
struct ReadContext;

// One item of a module list, as views into the text it came from.
struct ModuleItem {
  std::string_view name;
  std::string_view version;  // empty exactly when comparison is CMP_ANY
  Comparison comparison = CMP_ANY;
};

// Cuts the text into items (views into the text). An item may begin with the
// blanks and commas that separated it from the one before.
std::vector<std::string_view> split_module_list(std::string_view text);

// Parses every item of the text into items (emptied first). A malformed
// item ends the run; path names the file in the message ("(command line
// arguments)" for the command line).
void parse_module_list(Diagnostics& diagnostics, std::string_view text, const char* path,
                       std::vector<ModuleItem>& items);

// Handlers of the three keyword lines; each refuses a second line after one
// that gave items.
void parse_requires(ReadContext& file, std::string_view value);
void parse_requires_private(ReadContext& file, std::string_view value);
void parse_conflicts(ReadContext& file, std::string_view value);

}  // namespace lodex::impl
