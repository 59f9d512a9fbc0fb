/*
 * Each function dereferences its handle unchecked, so it must not be null, and reads or sets one
 * field directly.
 */
#include "api/model_access.h"

#include "api/handles.h"

#include <utility>

namespace lodex::impl {

// The reference points into the output itself, so it dangles once the output is freed.
const AnswerModel& answer_model_of(const lodex_output* output) { return output->model; }

// Only the address is kept, so a temporary Io would compile here and then dangle.
void set_client_io(lodex_client* client, const Io& io) { client->impl.io = &io; }

void set_target_yields_to_environment(lodex_client* client, bool yields) {
  client->impl.target_yields_to_environment = yields;
}

void set_client_answer_stamps(lodex_client* client, AnswerStamps* stamps) { client->impl.answer_stamps = stamps; }

void set_client_trace_note(lodex_client* client, std::string note) { client->impl.trace_note = std::move(note); }

}  // namespace lodex::impl
