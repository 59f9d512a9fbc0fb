// What one call of the C API answered, as comparable values: the status,
// the two streams and the items ("kind text name description").
#pragma once

#include <lodex/lodex.h>

#include <ostream>
#include <string>
#include <vector>

struct Answer {
  int status;
  std::string out, err;
  std::vector<std::string> items;
  bool operator==(const Answer& other) const {
    return status == other.status && out == other.out && err == other.err && items == other.items;
  }
};

std::ostream& operator<<(std::ostream& stream, const Answer& answer);

// The answer of a call that returned status and output; frees the output.
// Without an output, the status alone.
Answer take_answer(int status, lodex_output* output);
