// A question asked without an argument vector: the matching program run's
// output options, switches and module list.
#pragma once

#include <cstdint>
#include <string>

namespace lodex::impl {

struct Query {
  // answer: the answer as data (AnswerModel) of --cflags --libs.
  enum class Kind { exists, version, flags, variable, list_all, answer };
  Kind kind = Kind::exists;
  std::string modules;
  uint8_t flag_kinds = 0;
  std::string variable;
  bool static_libs = false;
  bool print_errors = false;
  bool silence_errors = false;
  bool short_errors = false;
};

}  // namespace lodex::impl
