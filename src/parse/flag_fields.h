// Compiler and linker flag fields: Libs, Libs.private and Cflags lines.
#pragma once

#include <string>
#include <string_view>

#include "pkg/pkg.h"

// Handlers of the three keyword lines. Each splits its value shell-fashion
// into arguments and adds typed flags to the package; a value that cannot be
// split, or a repeated line, ends the run.
void parse_libs(Package& package, std::string_view value, const char* path);
void parse_libs_private(Package& package, std::string_view value, const char* path);
void parse_cflags(Package& package, std::string_view value, const char* path);

// Classifies linker arguments and adds their flags to the package's libs.
void _do_parse_libs(Package& package, int argc, char** argv);

// The text with a backslash before every byte a POSIX shell would treat
// specially.
std::string strdup_escape_shell(std::string_view text);
