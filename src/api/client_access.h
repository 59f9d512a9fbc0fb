// For the library's own tests, fuzzers and benchmarks: the client behind a
// handle of the C API. Not part of the API.
#pragma once

#include <lodex/lodex.h>

#include "client/client.h"

namespace lodex::impl {

Client& client_of(lodex_client* handle);

}  // namespace lodex::impl
