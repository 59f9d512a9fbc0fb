// Clients and their settings.
#include <lodex/lodex.h>

#include <algorithm>
#include <memory>
#include <string>

#include "api/handles.h"
#include "build_config.h"
#include "reader/global_variables.h"

using lodex::impl::api_result;
using lodex::impl::Client;
using lodex::impl::Environment;

namespace lodex::impl {
// The handle is dereferenced unchecked, so it must not be null, and the reference is good only
// until lodex_client_free deletes the handle.
Client& client_of(lodex_client* handle) { return handle->impl; }
}  // namespace lodex::impl

namespace {

// The build stops if the header and the project disagree, so the number lodex_version_number
// returns is also the one in the header the library was built with.
static_assert(LODEX_VERSION_NUMBER == LODEX_PROJECT_VERSION_NUMBER,
              "the version macros of lodex.h are the project's version");

// Both constructors of the API come through here. take runs inside the try, so a throw while
// reading the environment gives null just as a failed allocation does.
lodex_client* new_client(Environment (*take)(const char* const*), const char* const* entries) {
  try {
    return new lodex_client(take(entries));
  } catch (...) {
    return nullptr;
  }
}

// Settings change what runs read: what the client kept goes.
template <typename Change>
int change_settings(lodex_client* client, Change change) {
  // Tested before api_result, because the lambda dereferences client.
  if (client == nullptr) return LODEX_ERROR_INVALID;
  return api_result([&] {
    const int result = change(client->impl);
    // A refused change returns nonzero and has altered no setting, so the cache stays usable and
    // is kept.
    if (result == 0) client->impl.cache.clear();
    return result;
  });
}

}  // namespace

extern "C" {

const char* lodex_version(void) { return LODEX_VERSION; }

const char* lodex_strerror(int result) {
  switch (result) {
    case 0: return "success";
    case 1: return "exit status 1";
    case LODEX_ERROR_NOMEM: return "out of memory";
    case LODEX_ERROR_INVALID: return "invalid argument";
    case LODEX_ERROR_INTERNAL: return "internal error";
    default: return "unknown error";
  }
}

int lodex_version_number(void) { return LODEX_PROJECT_VERSION_NUMBER; }

lodex_client* lodex_client_new(void) {
  // from_process takes no entries, so this captureless lambda gives it the signature new_client
  // expects and ignores the null.
  return new_client([](const char* const*) { return Environment::from_process(); }, nullptr);
}

lodex_client* lodex_client_new_from(const char* const* environment) {
  return new_client(Environment::from_entries, environment);
}

void lodex_client_free(lodex_client* client) { delete client; }

int lodex_client_set_search_path(lodex_client* client, const char* path) {
  return change_settings(client, [&](Client& impl) {
    // Null and "" differ: null drops the caller's path, while "" sets one that is empty.
    if (path)
      impl.search_path = path;
    else
      impl.search_path.reset();
    return 0;
  });
}

int lodex_client_set_sysroot(lodex_client* client, const char* sysroot) {
  return change_settings(client, [&](Client& impl) {
    // Null hands the choice back to the environment. Having no sysroot at all is a separate state,
    // set by lodex_client_set_no_sysroot.
    impl.sysroot_choice = sysroot ? Client::SysrootChoice::given : Client::SysrootChoice::environment;
    impl.sysroot = sysroot ? sysroot : "";
    return 0;
  });
}

int lodex_client_set_no_sysroot(lodex_client* client) {
  return change_settings(client, [&](Client& impl) {
    impl.sysroot_choice = Client::SysrootChoice::none;
    impl.sysroot.clear();
    return 0;
  });
}

// A name is defined at most once. After prefix=/a, a call with prefix=/b returns
// LODEX_ERROR_INVALID and leaves /a. To change it, pass a null value first, which erases the
// entry, then define it again. Erasing a name that was not defined succeeds too.
int lodex_client_define_variable(lodex_client* client, const char* name, const char* value) {
  if (name == nullptr) return LODEX_ERROR_INVALID;
  return change_settings(client, [&](Client& impl) {
    const std::string_view wanted = name;
    if (lodex::impl::is_builtin_global(wanted)) return LODEX_ERROR_INVALID;
    auto& variables = impl.variables;
    auto defined = std::find_if(variables.begin(), variables.end(),
                                [&](const auto& variable) { return variable.first == wanted; });
    if (value == nullptr) {
      if (defined != variables.end()) variables.erase(defined);
      return 0;
    }
    if (defined != variables.end()) return LODEX_ERROR_INVALID;
    variables.emplace_back(name, value);
    return 0;
  });
}

int lodex_client_set_target(lodex_client* client, const char* triplet) {
  return change_settings(client, [&](Client& impl) {
    if (triplet)
      impl.target = triplet;
    else
      impl.target.reset();
    return 0;
  });
}

int lodex_client_set_reuse(lodex_client* client, int reuse) {
  return change_settings(client, [&](Client& impl) {
    impl.reuse = reuse != 0;
    return 0;
  });
}

}  // extern "C"
