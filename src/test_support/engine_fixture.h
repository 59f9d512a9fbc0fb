// Shared fixture for the engine's unit tests: every test starts from the
// state of a fresh run, with its output kept in memory. A run that ends
// early throws RunEnded, which EXPECT_RUN_ENDS catches.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/diagnostics.h"
#include "engine/engine.h"
#include "client/environment.h"
#include "engine/system_dirs.h"
#include "base/output.h"

namespace lodex::impl {

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() { start(); }

  // Starts afresh: a new engine and output, with the system directories of
  // this environment.
  void start(const Environment& environment = {});

  Engine& engine() { return *engine_; }
  Diagnostics& diagnostics() { return engine_->diagnostics; }
  // What the run wrote to a stream since it started or clear_output().
  std::string err() { return output_->text(Stream::err); }
  std::string out() { return output_->text(Stream::out); }
  void clear_output() {
    output_->take(Stream::err);
    output_->take(Stream::out);
  }

 private:
  std::unique_ptr<Output> output_;
  std::unique_ptr<SystemDirs> system_dirs_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace lodex::impl

// Runs a statement that must end the run, and checks its exit status.
#define EXPECT_RUN_ENDS(statement, expected_status)                    \
  do {                                                                 \
    int run_ended_status_ = -1;                                        \
    try {                                                              \
      statement;                                                       \
    } catch (const ::lodex::impl::RunEnded& e) {                       \
      run_ended_status_ = e.status;                                    \
    }                                                                  \
    EXPECT_EQ(run_ended_status_, expected_status) << #statement;       \
  } while (0)
