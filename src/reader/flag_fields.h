// Compiler and linker flag fields: Libs, Libs.private and Cflags lines.
#pragma once

#include <string_view>
#include <vector>

namespace lodex::impl {

struct ReadContext;

// Handlers of the three keyword lines. Each splits its value shell-fashion
// into arguments and adds typed flags to the package; a value that cannot be
// split, or a repeated line, ends the run.
void parse_libs(ReadContext& file, std::string_view value);
void parse_libs_private(ReadContext& file, std::string_view value);
void parse_cflags(ReadContext& file, std::string_view value);

}  // namespace lodex::impl
