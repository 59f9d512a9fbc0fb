/*
 * Cuts a known program name and the '-' before it off the last part of the path a program was
 * started by, and takes what remains as the target.
 */
#include "client/program_name.h"

#include <cstdlib>

#include "base/text.h"

namespace lodex::impl {

std::optional<std::string> target_of_program(std::string_view argv0, std::string_view program) {
  const size_t slash = argv0.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
  // The + 1 leaves room for the '-', and one more character must follow from the target: "-lodex"
  // has 6 characters, not more than 5 + 1, so it gives none.
  if (name.size() <= program.size() + 1 || !ends_with(name, program)) return std::nullopt;
  const std::string_view prefix = name.substr(0, name.size() - program.size());
  if (prefix.back() != '-') return std::nullopt;
  return std::string(prefix.substr(0, prefix.size() - 1));
}

std::optional<std::string> target_of_program_run(int argc, const char* const* argv, std::string_view program) {
  const char* environment_target = getenv("LODEX_TARGET");
  // An empty variable counts as unset.
  if (environment_target != nullptr && *environment_target != '\0') return std::nullopt;
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return std::nullopt;
  return target_of_program(argv[0], program);
}

}  // namespace lodex::impl
