// The "lodex-graph/1" document: a requirement graph in JSON (its schema is
// doc/lodex-graph.schema.json). A graph of which only a part is shown says
// which part (its "view", and each node's "hidden" after a depth).
#pragma once

#include "tools/inspect/answer_json.h"
#include "tools/inspect/graph.h"
#include "tools/inspect/graph_view.h"
#include "tools/inspect/json_writer.h"

namespace lodex::inspect {

bool write_graph_json(const Question& question, int status, const Graph& graph, JsonWriter::Flush flush,
                      void* context, const GraphView& view = GraphView());

}  // namespace lodex::inspect
