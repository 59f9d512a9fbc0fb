// Module lists: "foo >= 1.2, bar" in Requires, Requires.private and Conflicts
// lines, and the package names of the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pkg/pkg.h"

// Cuts the text into items (views into the text). An item may begin with the
// blanks and commas that separated it from the one before.
std::vector<std::string_view> split_module_list(std::string_view text);

// Parses every item into a requirement owned by the given package (none for
// the command line). A malformed item ends the run; path names the file in
// the message ("(command line arguments)" for the command line).
std::vector<VersionRequirement> parse_module_list(Package* owner, std::string_view text,
                                                  const char* path);

// Handlers of the three keyword lines; each refuses a second line after one
// that gave items.
void parse_requires(Package& package, std::string_view value, const char* path);
void parse_requires_private(Package& package, std::string_view value, const char* path);
void parse_conflicts(Package& package, std::string_view value, const char* path);
