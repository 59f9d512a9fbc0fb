// The one door of the tools into what the C API's handles hold, besides the
// public header: lodex-inspect's why and graph read the answer model behind
// an output (with its failure, which the C API does not give yet), and set a
// client's Io (the fault-injection suites) and the rule that an environment
// target wins over the program's; the program notes what its answers rest
// on, for the answer cache. Not part of the API: a later step that
// gives the failure as lodex_output_ calls makes this header smaller.
#pragma once

#include <lodex/lodex.h>

#include <string>

#include "base/io.h"
#include "engine/answer_model.h"
#include "engine/answer_stamps.h"
#include "engine/failure.h"

namespace lodex::impl {

// The answer model of an output of lodex_query_answer (empty for any other).
const AnswerModel& answer_model_of(const lodex_output* output);

// The file-system calls the client's runs make; it must outlive the client.
void set_client_io(lodex_client* client, const Io& io);

// Whether LODEX_TARGET, where set, wins over the target set on the client
// (as it wins over the one a program's name selects).
void set_target_yields_to_environment(lodex_client* client, bool yields);

// Where the client's program runs note the stamps of what their answers
// rest on (null: nowhere); it must outlive the runs. A run whose output the
// inputs alone do not make (a trace, a log file) says so there.
void set_client_answer_stamps(lodex_client* client, AnswerStamps* stamps);

// A line the trace of the client's runs begins with (--debug), such as why
// the answer cache is not used.
void set_client_trace_note(lodex_client* client, std::string note);

}  // namespace lodex::impl
