// Whether the inputs a record rests on are as they were: what a hit of the
// answer cache checks, for the tests that change the tree during a run.
#pragma once

#include "base/answer_record.h"

namespace lodex::impl {

// stat as a hit asks it (StatPath): 0, or the error.
int stat_or_error(const char* path, struct stat* info);

// True when every input stats as it was noted (a name that failed, with the
// same error).
bool inputs_unchanged(const RecordInputs& inputs);

}  // namespace lodex::impl
