// A requirement graph in Graphviz's DOT language, drawn left to right: the
// asked modules in bold, a package that failed or is missing in red, public
// requirements solid, private ones dashed (grey when the answer is not for
// static linking, where they add no flags), the constraints on the edges,
// and the requirement or conflict that failed in red.
#pragma once

#include <string>

#include "tools/inspect/graph.h"

namespace lodex::inspect {

std::string graph_dot(const Graph& graph, bool static_libs);

}  // namespace lodex::inspect
