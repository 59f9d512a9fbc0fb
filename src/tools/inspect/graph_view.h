// What of a requirement graph is drawn, for a closure too big to read whole:
// the packages within a number of requirement steps of the modules asked,
// and the graph without the edges that longer paths imply.
#pragma once

#include <cstddef>
#include <optional>

#include "tools/inspect/graph.h"

namespace lodex::inspect {

// The packages that a chain of at most `depth` requirements (either kind)
// joins to a module asked, in their order, and the edges among them. Each
// package kept counts in `hidden` the requirements to packages left out.
Graph within_depth(const Graph& graph, size_t depth);

// The graph without the requirements that a longer path of requirements
// implies: a public edge is left out when a longer path of public edges
// joins its ends, a private one when a longer path of either kind does, so
// that what each package brings in, publicly and in all, stays as it was.
// The edge that failed and the conflicts stay, and so do the edges within a
// cycle of requirements (which a bad tree may have), so that it stays joined.
// The work is linear in the edges times the packages / 64, the memory in
// the packages squared / 8 bytes.
Graph transitive_reduction(const Graph& graph);

// The part of the graph drawn: the packages within `depth` steps, when
// given, then that part reduced, when asked.
struct GraphView {
  std::optional<size_t> depth;
  bool reduce = false;
  bool whole() const { return !depth && !reduce; }
};

Graph view_of(const Graph& graph, const GraphView& view);

}  // namespace lodex::inspect
