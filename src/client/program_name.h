// The target a program's name selects: cross tools are named after their
// target (aarch64-linux-gnu-gcc), and so is lodex for a target
// (aarch64-linux-gnu-lodex, a link to lodex).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lodex::impl {

// The target of a program named TARGET-PROGRAM (argv[0], with or without
// its directory): "/usr/bin/aarch64-linux-gnu-lodex" gives
// "aarch64-linux-gnu". None for the program's own name or another one.
std::optional<std::string> target_of_program(std::string_view argv0, std::string_view program = "lodex");

// The target a program sets for its runs (lodex_client_set_target): the one
// its name selects, unless LODEX_TARGET in the process's environment names
// one, which wins (and runs take it from there).
std::optional<std::string> target_of_program_run(int argc, const char* const* argv, std::string_view program);

}  // namespace lodex::impl
