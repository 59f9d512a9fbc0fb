/*
 * Sets up a client from an environment snapshot and settles which sysroot and target count.
 */
#include "client/client.h"

namespace lodex::impl {

// system_dirs is built from the member, as the parameter is already moved from; this relies on
// environment being declared first.
Client::Client(Environment environment_)
    : environment(std::move(environment_)), system_dirs(system_dirs_from(environment)), io(&system_io()) {
  c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
}

std::optional<std::string> Client::effective_sysroot(const std::optional<std::string>& target_sysroot) const {
  switch (sysroot_choice) {
    case SysrootChoice::environment: return environment.sysroot_dir ? environment.sysroot_dir : target_sysroot;
    case SysrootChoice::none: return std::nullopt;
    case SysrootChoice::given: return sysroot;
  }
  return std::nullopt;
}

std::optional<std::string> Client::effective_target() const {
  // A target given as empty still hides the environment's, and the answer is then none.
  const std::optional<std::string>& chosen = target ? target : environment.target;
  if (!chosen || chosen->empty()) return std::nullopt;
  return chosen;
}

Client::~Client() {
  if (c_locale != static_cast<locale_t>(0)) freelocale(c_locale);
}

}  // namespace lodex::impl
