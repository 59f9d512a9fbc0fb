// What one run is asked, and the request stage: the packages it names,
// looked up and tested against their constraints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/answer_model.h"
#include "engine/package.h"

namespace lodex::impl {

class Engine;
class LogFile;

// The request settings the command line makes. The diagnostics' own gates
// (--debug, --print-errors, --errors-to-stdout) are the engine's.
struct Request {
  bool want_silence_errors = false;
  bool output_option_given = false;
  uint8_t flag_kinds = 0;
  bool want_requires = false;
  bool want_requires_private = false;
  bool want_exists = false;
  bool version_option_given = false;
  bool want_lodex_version = false;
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
  bool want_static_libs = false;
  std::optional<std::string> required_lodex_version;
};

// Looks up every package the request names and tests its constraint; the
// ones that pass are added to packages (and, with question, each item as
// asked with the package that met it). Every item is processed, and a line
// is appended to the log (when there is one) for each. Returns true when all
// passed.
bool process_package_args(Engine& engine, const Request& request, std::string_view text,
                          std::vector<Package*>& packages, LogFile* log,
                          std::vector<QuestionItem>* question = nullptr);

// The words left after the options, joined by one blank each, less the
// white space at both ends.
std::string request_text(const std::vector<std::string>& words);

}  // namespace lodex::impl
