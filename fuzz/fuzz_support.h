// What every harness needs: an engine of its own, with its output kept in
// memory. (Run the harnesses with -close_fd_mask=3 all the same; libFuzzer
// still reports findings.)
#pragma once

#include "base/output.h"
#include "build_config.h"
#include "client/environment.h"
#include "engine/engine.h"
#include "engine/settings.h"

// A fresh run's engine, as start-up leaves it before any option (the
// built-in globals defined).
struct FuzzEngine {
  FuzzEngine() : engine(output, system_dirs, lodex::impl::system_io()) {
    engine.lodex_lx_path = LODEX_DEFAULT_LX_PATH;
    for (const auto& [name, value] : lodex::impl::builtin_globals(std::nullopt, std::nullopt))
      lodex::impl::define_global_variable(engine, name, value);
  }
  lodex::impl::Output output;
  lodex::impl::SystemDirs system_dirs = lodex::impl::system_dirs_from({});
  lodex::impl::Engine engine;
};

// Stops the fuzzer with a finding when a property does not hold.
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) __builtin_trap(); \
  } while (0)
