// Shared fixture for the engine's unit tests: every test starts from the
// state of a fresh run, and fatal errors unwind as a C++ exception instead of
// ending the test program.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Thrown by the exit hook in place of ending the process.
struct LodexExit {
  int status;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Captures what a statement writes to stderr (or stdout).
class CapturedStream {
 public:
  explicit CapturedStream(bool stdout_stream = false);
  ~CapturedStream();
  // Stops capturing (once) and returns the text.
  std::string text();

 private:
  bool stdout_stream_;
  bool done_ = false;
  std::string text_;
};

// Runs a statement that must end the run, and returns its exit status.
#define EXPECT_LODEX_EXIT(statement, expected_status)        \
  do {                                                       \
    int lodex_exit_status_ = -1;                             \
    try {                                                    \
      statement;                                             \
    } catch (const LodexExit& e) {                           \
      lodex_exit_status_ = e.status;                         \
    }                                                        \
    EXPECT_EQ(lodex_exit_status_, expected_status) << #statement; \
  } while (0)
