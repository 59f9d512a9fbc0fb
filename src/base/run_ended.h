// The one way a run ends early: thrown where the run ends, caught where it
// is answered, never outside the library.
#pragma once

namespace lodex::impl {

struct RunEnded {
  int status;
};
[[noreturn]] inline void end_run(int status) { throw RunEnded{status}; }

}  // namespace lodex::impl
