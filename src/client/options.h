// The option table, its callbacks, and the command-line parse, bound to one
// run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/request.h"

namespace lodex::impl {

class Engine;

// What the option callbacks set.
struct OptionTarget {
  Request& request;
  Engine& engine;
  // A callback that ended the run tells the parser to stop; the run ends
  // once the parser has returned.
  std::optional<int> ended_status;
  bool out_of_memory = false;
};

// The callbacks, as the parser calls them: with the option's name ("--libs")
// and its value, if it takes one. They return true to let parsing go on.
bool output_opt_cb(OptionTarget& target, const char* option_name, const char* value);
bool define_variable_cb(OptionTarget& target, const char* option_name, const char* value);

// The command line, parsed with GLib's option parser (which also gives
// --help). Either the words left after the options, or the exit status of
// a run that ends here (a parse error, or help printed).
struct CommandLine {
  std::optional<int> status;
  std::vector<std::string> words;
};
CommandLine parse_command_line(OptionTarget& target, int argc, const char* const* argv);

}  // namespace lodex::impl
