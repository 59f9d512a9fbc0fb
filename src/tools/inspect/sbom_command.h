// lodex-inspect sbom: the bill of materials of an answer on standard output.
#pragma once

#include <lodex/lodex.hpp>

#include "tools/inspect/answer_json.h"
#include "tools/inspect/sbom.h"

namespace lodex::inspect {

// Answers the question and writes its bill of materials in that format,
// whole or not at all; the time is SOURCE_DATE_EPOCH's when it is set. A
// failed answer prints lodex's messages and no document. Returns the exit
// status.
int run_sbom(Client& client, const Question& question, SbomFormat format);

}  // namespace lodex::inspect
