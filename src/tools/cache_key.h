// The key of a run of the lodex program in the answer cache: the raw bytes
// of everything that can change its answer, made without parsing a single
// option.
#pragma once

#include <string>
#include <string_view>

namespace lodex::impl {

// Every environment variable a run of the program reads: lodex's own, and
// CHARSET, by which GLib chooses the character set of the help text.
extern const char* const kKeyEnvironment[];
extern const size_t kKeyEnvironmentCount;

// The build's identity, the working directory, every argument (the
// program's name first, whole) and, for each variable above, whether it is
// set and its value, as lookup (given the name and context) tells it.
using VariableLookup = const char* (*)(const char* name, void* context);
std::string run_key(std::string_view build_id, std::string_view cwd, int argc, const char* const* argv,
                    VariableLookup lookup, void* context);

// The GNU build id of the program this process runs (the linker's note);
// empty when it has none.
std::string program_build_id();

}  // namespace lodex::impl
