// The command-line options: one table, a row per option with its name,
// help text, kind and the setting it makes, from which the parser's entries
// and the rules for combining output options are made; and the parse of a
// command line, bound to one run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/span.h"
#include "client/request.h"
#include "client/target_profile.h"

namespace lodex::impl {

class Engine;

// What the options set.
struct OptionTarget {
  Request& request;
  Engine& engine;
  // A callback that ended the run tells the parser to stop; the run ends
  // once the parser has returned.
  std::optional<int> ended_status;
  bool out_of_memory = false;
  // The target profile of the run, if any: a name its Define lines set
  // cannot be defined again.
  const TargetProfile* profile = nullptr;
};

// What an option does when the parser meets it.
enum class OptionKind {
  output_flags,     // an output option: adds flag kinds to print
  output_version,   // an output option: checks every package's version against VALUE
  output_switch,    // an output option: turns on one answer
  output_variable,  // an output option: the value of the variable VALUE
  setting,          // turns on a setting of the run
  define_variable,  // defines a global variable from NAME=VALUE
  lodex_version,    // checks lodex's own version against VALUE
};

struct Option {
  const char* name;         // without the leading "--"
  const char* help;
  const char* placeholder;  // the value's name in the help; null: no value
  OptionKind kind;
  uint8_t flag_bits = 0;                                   // output_flags
  bool& (*flag)(OptionTarget&) = nullptr;                  // output_switch, setting
  std::optional<std::string> Request::*value = nullptr;    // output_version, output_variable, lodex_version
  // For an output option: whether it may follow the output options already
  // given (it is ignored with a message otherwise). Null: never.
  bool (*combines)(const Request&) = nullptr;

  bool is_output() const { return kind <= OptionKind::output_variable; }
};

// Every option, in the order of the help text.
Span<const Option> options();

// The name and value of --define-variable=NAME=VALUE: the name after the
// leading blanks up to a blank or '=', the value after the blanks and '='s
// that follow. False when no value follows.
bool parse_variable_definition(std::string_view definition, std::string_view& name, std::string_view& value);

// Applies the option the parser reports by this name ("--libs") with its
// value, if it takes one. Returns true to let parsing go on; a failure ends
// the run.
bool apply_option(OptionTarget& target, const char* reported_name, const char* value);

// The command line, parsed with GLib's option parser (which also gives
// --help). Either the words left after the options, or the exit status of
// a run that ends here (a parse error, or help printed).
struct CommandLine {
  std::optional<int> status;
  std::vector<std::string> words;
};
CommandLine parse_command_line(OptionTarget& target, int argc, const char* const* argv);

}  // namespace lodex::impl
