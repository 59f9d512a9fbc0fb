// The trace of the search (--debug, LODEX_DEBUG_SPEW): a subscriber of the
// run's observers that says each step of the scan and of the lookups as
// the search takes it. It asks for the whole search, so that a traced run
// shows the scan of every search directory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "engine/search_observer.h"

namespace lodex::impl {

// Says the search's steps through the diagnostics' trace; the directories
// are named as the search path gives them.
std::unique_ptr<SearchObserver> trace_search(Diagnostics& diagnostics, const std::vector<std::string>& search_dirs);

}  // namespace lodex::impl
