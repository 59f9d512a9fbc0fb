#include "test_support/engine_fixture.h"

#include "main/diagnostics.h"
#include "main/options.h"
#include "main/run.h"

namespace {

void throwing_exit_hook(int status) { throw LodexExit{status}; }

void reset_engine() { reset_lodex(); }

}  // namespace

void EngineTest::SetUp() {
  reset_engine();
  init_lx_path();
  set_exit_hook(throwing_exit_hook);
}

void EngineTest::TearDown() {
  set_exit_hook(nullptr);
  reset_engine();
}

CapturedStream::CapturedStream(bool stdout_stream) : stdout_stream_(stdout_stream) {
  if (stdout_stream_)
    testing::internal::CaptureStdout();
  else
    testing::internal::CaptureStderr();
}

CapturedStream::~CapturedStream() { text(); }

std::string CapturedStream::text() {
  if (!done_) {
    done_ = true;
    text_ = stdout_stream_ ? testing::internal::GetCapturedStdout()
                           : testing::internal::GetCapturedStderr();
  }
  return text_;
}
