// The observers a run subscribes to its search (see SearchObserver): the
// client cache's observation of stamps, the log of an answer's inputs, and
// the stamps a record of the answer cache rests on.
// A new one is made here and subscribed in Engine::packages().
#pragma once

#include <memory>

#include "base/io.h"
#include "engine/answer_stamps.h"
#include "engine/input_log.h"
#include "engine/search_observer.h"

namespace lodex::impl {

class Engine;
class PackageSet;

// Notes, for the client cache, what stat says of each path the search's
// answers rest on (see Engine::observe), so that a later run can tell the
// set still true.
std::unique_ptr<SearchObserver> observe_for_cache(Engine& engine, PackageSet& set);

// Notes in the log each file read, each directory reached or listed, each
// name looked for, and the targets of links that lead to no regular file.
std::unique_ptr<SearchObserver> record_inputs_in(InputLog& log, const Io& io);

// Notes the stamp of each search directory reached, each entry stat
// examined, each link that leads nowhere, and each file read or tried (its
// error when there was none): what a record of the answer cache rests on.
std::unique_ptr<SearchObserver> note_stamps_in(AnswerStamps& stamps, const Io& io);

}  // namespace lodex::impl
