// Names near one that is not found, for "did you mean": the package names of
// the search path that differ from it only in case, in punctuation or a
// trailing ".0" (gtk4 and gtk+-4.0), in a "lib" prefix, in a version suffix
// (libpng and libpng16, glib and glib-2.0), or by an edit or two.
#pragma once

#include <string>
#include <vector>

namespace lodex::inspect {

// The names of all near the name, nearest first (at most five); the name
// itself is never among them.
std::vector<std::string> near_names(const std::string& name, const std::vector<std::string>& all);

}  // namespace lodex::inspect
