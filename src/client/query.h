// A question asked without an argument vector: the program's options it
// stands for, with their values, and the module list.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lodex::impl {

struct Query {
  // answer: the answer as data (AnswerModel) of --cflags --libs.
  enum class Kind { exists, version, flags, variable, list_all, answer };
  Kind kind = Kind::exists;
  std::string modules;
  // The options of the matching program run ("--static", "--variable" with
  // its value), applied through the option table as the command line's
  // are, in this order.
  std::vector<std::pair<std::string, std::string>> options;

  void add_option(std::string name, std::string value = {}) { options.emplace_back(std::move(name), std::move(value)); }
};

}  // namespace lodex::impl
