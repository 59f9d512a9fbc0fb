// What is wrong with one line of a file a user wrote (a package file, a
// target profile): an error, a warning or a note, as a checker reports it.
#pragma once

#include <string>

namespace lodex::impl {

struct LineProblem {
  int line;  // from 1
  bool error;
  std::string message;
  bool note = false;  // neither an error nor a warning: a suggestion
};

}  // namespace lodex::impl
