// Writes that fail: an answer that does not reach standard output, or a log
// line that does not reach the log, is never a success.
#include "case.h"

namespace {

const char* const kFull = "Failed to write standard output: No space left on device\n";

CaseGroup output_failure_cases("output_failures", [] {
  return std::vector<Case>{
      example("version_of_package_to_full_disk", {"--modversion", "zlib"}).stdout_to("/dev/full").err(kFull).status(1),
      example("flags_to_full_disk", {"--cflags", "--libs", "libimage"})
          .stdout_to("/dev/full")
          .err(kFull)
          .status(1),
      example("listing_to_full_disk", {"--list-all"}).stdout_to("/dev/full").err(kFull).status(1),
      example("help_to_full_disk", {"--help"}).stdout_to("/dev/full").err(kFull).status(1),
      example("own_version_to_full_disk", {"--version"}).stdout_to("/dev/full").err(kFull).status(1),
      example("errors_to_full_stdout", {"--errors-to-stdout", "--libs", "nosuch"})
          .stdout_to("/dev/full")
          .err(kFull)
          .status(1),
      example("answer_to_closed_stdout", {"--modversion", "zlib"})
          .stdout_to("")
          .err("Failed to write standard output: Bad file descriptor\n")
          .status(1),
      // Nothing to write: a closed standard output loses nothing.
      example("check_with_closed_stdout", {"--exists", "zlib"}).stdout_to(""),
      // The answer was printed; the message that went with it was not.
      example("warning_to_full_stderr", {"--modversion", "--cflags", "zlib"})
          .stderr_to("/dev/full")
          .out("1.2.13\n")
          .status(1),
      example("error_to_closed_stderr", {"--libs", "nosuch"}).stderr_to("").status(1),
      example("answer_with_closed_stderr", {"--modversion", "zlib"}).stderr_to("").out("1.2.13\n"),
      example("answer_to_a_file", {"--modversion", "zlib"})
          .stdout_to("@DIR@/out.txt")
          .after([](const std::string& dir) {
            const std::string text = read_file(dir + "/out.txt");
            return text == "1.2.13\n" ? "" : "out.txt holds '" + text + "'";
          }),
      // A file opened by the run does not take a closed standard output's
      // place: the log line goes to the log, the answer nowhere.
      example("closed_stdout_and_a_log", {"--modversion", "zlib"})
          .env("LODEX_LOG", "@DIR@/log")
          .stdout_to("")
          .err("Failed to write standard output: Bad file descriptor\n")
          .status(1)
          .after([](const std::string& dir) {
            const std::string text = read_file(dir + "/log");
            return text == "zlib (any) (null)\n" ? "" : "the log holds '" + text + "'";
          }),
      example("log_on_full_disk", {"--exists", "zlib", "libpng"})
          .env("LODEX_LOG", "/dev/full")
          .err("Failed to write log file '/dev/full': No space left on device\n")
          .status(1),
      example("log_on_full_disk_after_a_failure", {"--exists", "nosuch"})
          .env("LODEX_LOG", "/dev/full")
          .err("Failed to write log file '/dev/full': No space left on device\n")
          .status(1),
  };
});

}  // namespace
