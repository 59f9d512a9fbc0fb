/*
 * Runs target_of_program over a table of program paths, some that carry a target and some that
 * must give none.
 */
#include "client/program_name.h"

#include <gtest/gtest.h>

namespace lodex::impl {
namespace {

TEST(ProgramNameTest, TargetOfProgram) {
  struct Case {
    const char* argv0;
    const char* program;
    std::optional<std::string> target;
  };
  // Among the names without a target, "-lodex" has nothing before the '-', "xlodex" has no '-',
  // and a trailing '/' leaves an empty last part. The -inspect row finds its target only because
  // the longer program name is passed.
  const Case cases[] = {
      {"aarch64-linux-gnu-lodex", "lodex", "aarch64-linux-gnu"},
      {"/usr/bin/arm-linux-gnueabihf-lodex", "lodex", "arm-linux-gnueabihf"},
      {"./board-lodex", "lodex", "board"},
      {"aarch64-linux-gnu-lodex-inspect", "lodex-inspect", "aarch64-linux-gnu"},
      {"lodex", "lodex", std::nullopt},
      {"/usr/bin/lodex", "lodex", std::nullopt},
      {"-lodex", "lodex", std::nullopt},
      {"xlodex", "lodex", std::nullopt},
      {"aarch64-linux-gnu-lodex-lint", "lodex", std::nullopt},
      {"aarch64-linux-gnu-lodex/", "lodex", std::nullopt},
      {"", "lodex", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(target_of_program(c.argv0, c.program), c.target) << c.argv0;
}

}  // namespace
}  // namespace lodex::impl
