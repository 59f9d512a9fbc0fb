// The "lodex-why/1" document: the facts of lodex-inspect why, in JSON (its
// schema is doc/lodex-why.schema.json).
#pragma once

#include <vector>

#include "tools/inspect/answer_json.h"
#include "tools/inspect/explanation.h"
#include "tools/inspect/json_writer.h"

namespace lodex::inspect {

bool write_why_json(const Question& question, int status, const std::vector<ModuleExplanation>& explanations,
                    JsonWriter::Flush flush, void* context);

}  // namespace lodex::inspect
