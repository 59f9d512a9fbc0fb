#include "client/client.h"

namespace lodex::impl {

Client::Client(Environment environment_)
    : environment(std::move(environment_)), system_dirs(system_dirs_from(environment)), io(&system_io()) {
  c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
}

Client::~Client() {
  if (c_locale != static_cast<locale_t>(0)) freelocale(c_locale);
}

}  // namespace lodex::impl
