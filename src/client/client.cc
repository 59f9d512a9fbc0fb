#include "client/client.h"

namespace lodex::impl {

Client::Client(Environment environment_)
    : environment(std::move(environment_)), system_dirs(system_dirs_from(environment)), io(&system_io()) {
  c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
}

std::optional<std::string> Client::effective_sysroot() const {
  switch (sysroot_choice) {
    case SysrootChoice::environment: return environment.sysroot_dir;
    case SysrootChoice::none: return std::nullopt;
    case SysrootChoice::given: return sysroot;
  }
  return std::nullopt;
}

Client::~Client() {
  if (c_locale != static_cast<locale_t>(0)) freelocale(c_locale);
}

}  // namespace lodex::impl
