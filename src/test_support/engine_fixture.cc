/*
 * Builds the engine, output and system directories that a test runs on, anew at each start().
 */
#include "test_support/engine_fixture.h"

#include "build_config.h"

namespace lodex::impl {

void EngineTest::start(const Environment& environment) {
  // The engine goes first, as it was built on the output and directories replaced below.
  engine_.reset();
  output_ = std::make_unique<Output>();
  system_dirs_ = std::make_unique<SystemDirs>(system_dirs_from(environment));
  engine_ = std::make_unique<Engine>(*output_, *system_dirs_, system_io());
  engine_->builtin_search_path = LODEX_DEFAULT_LX_PATH;
}

}  // namespace lodex::impl
