// Why a run failed, as data, for a run that is to be explained: what kind of
// failure, what it is about, and the chain of requirements from the package
// asked for down to it. Only the first failure of a run is kept.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reader/version_requirement.h"

namespace lodex::impl {

class Engine;
struct Package;

struct Failure {
  enum class Kind {
    none,
    not_found,              // a package asked for is not in the search path
    version,                // a package asked for does not meet the constraint asked
    requirement_not_found,  // a package required along the chain is not in the search path
    requirement_version,    // a package required along the chain does not meet its constraint
    conflict,               // a package's Conflicts item is met among its requirements
    missing_field,          // a package file lacks Name, Version or Description
    refused_file,           // the reader refused a package file (or could not read it)
  };
  struct Requirement {
    std::string name;
    Comparison comparison = Comparison::any;
    std::optional<std::string> version;
    bool is_private = false;  // from Requires.private
  };
  // A package being loaded, and the requirement of it that was followed (for
  // the last step: the one that failed, if any).
  struct Step {
    std::string package;
    std::optional<std::string> version;
    std::string file;
    std::optional<Requirement> requirement;
    // The lines (from 1) of the file, as it was read, that the requirement's
    // field and the Conflicts field start on; 0: none.
    uint32_t requirement_line = 0;
    uint32_t conflicts_line = 0;
  };

  Kind kind = Kind::none;
  std::vector<Step> chain;
  Requirement requirement;  // what was not found or not met; for a conflict, the Conflicts item
  std::string package;      // the package found that failed the constraint, or the one lacking a field
  std::string file;         // its package file, or the file refused
  std::optional<std::string> found_version;
  std::string field;                 // missing_field: the field
  std::vector<Step> members;  // conflict: the requirements from the declaring package down to the one that meets it
  std::optional<std::string> member_version;
};

// Keeps the failure in the engine's record (when the run keeps one and has
// none yet), with the chain of the packages now being loaded and, when
// last is given, that package as the chain's last step.
void note_failure(Engine& engine, Failure failure, const Package* last = nullptr,
                  const Failure::Requirement* last_requirement = nullptr);

}  // namespace lodex::impl
