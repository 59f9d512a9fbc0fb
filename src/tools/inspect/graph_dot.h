// A requirement graph in Graphviz's DOT language, drawn left to right: the
// asked modules in bold, a package that failed or is missing in red, public
// requirements solid, private ones dashed (grey when the answer is not for
// static linking, where they add no flags), the constraints on the edges,
// and the requirement or conflict that failed in red. A package whose
// requirements were left out says how many.
#pragma once

#include <string>

#include "tools/inspect/graph.h"

namespace lodex::inspect {

// Which constraints label the edges: all of them, none, or those that say
// more than the node they point at: all but "= VERSION" where VERSION is the
// version that node has, written the same. A conflict's are always shown.
enum class EdgeLabels { all, none, differing };

std::string graph_dot(const Graph& graph, bool static_libs, EdgeLabels labels = EdgeLabels::all);

}  // namespace lodex::inspect
