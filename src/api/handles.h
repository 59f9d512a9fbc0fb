// What the C API's handles hold, and the one way every entry point turns
// what happens inside into a result: nothing throws across the API.
#pragma once

#include <lodex/lodex.h>

#include <new>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/outputs.h"
#include "engine/answer_model.h"

struct lodex_client {
  explicit lodex_client(lodex::impl::Environment environment) : impl(std::move(environment)) {}
  lodex::impl::Client impl;
};

struct lodex_output {
  std::string out;
  std::string err;
  std::vector<lodex::impl::AnswerItem> items;
  lodex::impl::AnswerModel model;  // empty but for lodex_query_answer
};

namespace lodex::impl {

// The result of body(), or the status code of what it threw: only a failed
// allocation is LODEX_ERROR_NOMEM.
template <typename Body>
int api_result(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return LODEX_ERROR_NOMEM;
  } catch (...) {
    return LODEX_ERROR_INTERNAL;
  }
}

}  // namespace lodex::impl
