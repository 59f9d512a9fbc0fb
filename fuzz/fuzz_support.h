// What every harness needs: fatal errors that unwind instead of ending the
// process. (Run the harnesses with -close_fd_mask=3 to keep lodex's own
// output out of the way; libFuzzer still reports findings.)
#pragma once

#include "main/diagnostics.h"
#include "main/run.h"

struct FuzzExit {
  int status;
};

inline void fuzz_exit_hook(int status) { throw FuzzExit{status}; }

// Once per process.
inline bool fuzz_setup() {
  set_exit_hook(fuzz_exit_hook);
  return true;
}

// Stops the fuzzer with a finding when a property does not hold.
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) __builtin_trap(); \
  } while (0)
