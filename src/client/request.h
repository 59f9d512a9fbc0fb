// What one run is asked, and the request and output stages that answer it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pkg.h"

namespace lodex::impl {

class Engine;
class LogFile;

// The request settings the command line makes. The diagnostics' own gates
// (--debug, --print-errors, --errors-to-stdout) are the engine's.
struct Request {
  bool want_silence_errors = false;
  bool output_opt_set = false;
  uint8_t pkg_flags = 0;
  bool want_requires = false;
  bool want_requires_private = false;
  bool want_exists = false;
  bool version_opt_set = false;
  bool want_my_version = false;
  bool want_version = false;
  std::optional<std::string> variable_name;
  bool want_variable_list = false;
  bool want_uninstalled = false;
  std::optional<std::string> required_atleast_version;
  std::optional<std::string> required_exact_version;
  std::optional<std::string> required_max_version;
  bool want_list = false;
  bool want_provides = false;
  bool want_short_errors = false;
  bool want_static_lib_list = false;
  std::optional<std::string> required_lodex_version;
};

// What a typed query hands out besides the program's output: flags with
// their kinds, versions, a variable's value, or the listed packages.
struct AnswerItem {
  int kind = 0;  // a flag type bit for flags, else 0
  std::string text;
  std::string name;         // the package's key (versions), or its Name (listing)
  std::string description;  // the listing's
};

// Looks up every package the request names and tests its constraint; the
// ones that pass are added to packages. Every item is processed, and a line
// is appended to the log (when there is one) for each. Returns true when all
// passed.
bool process_package_args(Engine& engine, const Request& request, std::string_view text,
                          std::vector<Package*>& packages, LogFile* log);

// True when the package, or anything it requires, was loaded from an
// uninstalled variant.
bool pkg_uninstalled(const Package* package);

// Prints the outputs of the request for the packages found, in their fixed
// order, and returns the exit status. With items, also hands out what was
// printed.
int output_stage(Engine& engine, const Request& request, const std::vector<Package*>& packages,
                 std::vector<AnswerItem>* items);

// The words left after the options, joined by one blank each, less the
// white space at both ends.
std::string request_text(const std::vector<std::string>& words);

}  // namespace lodex::impl
