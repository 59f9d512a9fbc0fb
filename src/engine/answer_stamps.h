// What a run's answer rests on, as a record of the answer cache keeps it:
// the stamp of every path the run examined, listed or read, and whether all
// of them are old enough to prove that a later change will show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/answer_record.h"
#include "base/file_stamp.h"

namespace lodex::impl {

struct AnswerStamps {
  // A stamp at or after this time proves nothing: a change later in the
  // same tick of the clock would leave it as it is.
  int64_t trusted_before_ns = 0;
  // False when some stamp is too recent, or could not be taken (what an
  // open that failed saw). (A path seen with two stamps changed while the
  // run worked: the later one is too recent.)
  bool trusted = true;
  // False when the run's output does not come from the inputs alone (a
  // trace, a log file, a failed write, an error of the system).
  bool reproducible = true;
  RecordInputs inputs;

  // Notes a path with what stat says of it.
  void note(const std::string& path, const FileStamp& stamp);
};

}  // namespace lodex::impl
