/*
 * Takes a question to a finished document on standard output. The time is settled first, so a
 * malformed SOURCE_DATE_EPOCH ends the run before the question is asked. The document is then
 * formed whole in memory before its first byte is written, and messages go to standard error.
 */
#include "tools/inspect/sbom_command.h"


#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/io.h"

namespace lodex::inspect {

namespace {

// SOURCE_DATE_EPOCH: seconds since 1970 in decimal digits.
bool parse_epoch(const char* text, int64_t& seconds) {
  // Without this an empty value would pass as 0.
  if (!*text) return false;
  seconds = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    // Tests before multiplying, as signed overflow is undefined: at 922337203685477580 a further 7
    // still fits and an 8 is refused.
    if (seconds > (INT64_MAX - (*c - '0')) / 10) return false;
    seconds = seconds * 10 + (*c - '0');
  }
  // Four digits of year: up to 9999-12-31T23:59:59Z.
  return seconds <= 253402300799;
}

}  // namespace

int run_sbom(Client& client, const Question& question, SbomFormat format) {
  int64_t created = 0;
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  // A variable set to nothing counts as set, and so fails below instead of falling back to the
  // clock.
  const bool reproducible = epoch != nullptr;
  if (reproducible && !parse_epoch(epoch, created)) {
    fprintf(stderr, "lodex-inspect: SOURCE_DATE_EPOCH is not a number of seconds since 1970: '%s'\n", epoch);
    return 1;
  }
  if (!reproducible) created = static_cast<int64_t>(time(nullptr));

  const Answer answer = client.answer(question.modules, question.static_libs ? LODEX_OPTION_STATIC : 0);
  // A failed answer: lodex's messages and status, no document.
  if (!answer.err().empty()) fwrite(answer.err().data(), 1, answer.err().size(), stderr);
  if (answer.status() != 0) return answer.status();

  std::vector<std::string> problems;
  const Sbom sbom = sbom_of(question, answer, created, reproducible, problems);
  // Unreadable library files are only reported; the document is still written and the status stays
  // 0.
  for (const std::string& problem : problems) fprintf(stderr, "lodex-inspect: %s\n", problem.c_str());
  if (!lodex::impl::write_all(lodex::impl::system_io(), 1, write_sbom(sbom, format))) {
    fprintf(stderr, "Failed to write standard output: %s\n", strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace lodex::inspect
