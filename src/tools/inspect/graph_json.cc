/*
 * Writes a requirement graph as one JSON document, nodes first and then edges, through a streaming
 * writer that hands its text to the caller's flush function. The graph is written exactly as
 * given: the view is only described, not applied, so the caller passes a graph already cut by the
 * same view. The two helpers turn enumerators into the document's words.
 */
#include "tools/inspect/graph_json.h"

namespace lodex::inspect {

namespace {

const char* state_name(Graph::Node::State state) {
  switch (state) {
    case Graph::Node::State::found: return "found";
    case Graph::Node::State::failed: return "failed";
    case Graph::Node::State::missing: return "missing";
  }
  // Reached only by a value outside the enumerators above, which then reads as "found".
  return "found";
}

const char* kind_name(Graph::Edge::Kind kind) {
  switch (kind) {
    case Graph::Edge::Kind::requires: return "requires";
    case Graph::Edge::Kind::requires_private: return "requires-private";
    case Graph::Edge::Kind::conflicts: return "conflicts";
  }
  return "requires";
}

}  // namespace

bool write_graph_json(const Question& question, int status, const Graph& graph, JsonWriter::Flush flush,
                      void* context, const GraphView& view) {
  JsonWriter json(flush, context);
  begin_document(json, "lodex-graph/1", question, status);
  // A depth of 2 alone gives depth 2 and reduced false; a reduction alone gives depth null.
  if (!view.whole()) {
    json.key("view");
    json.begin_object(true);
    json.key("depth");
    if (view.depth)
      json.number(static_cast<int64_t>(*view.depth));
    else
      json.null();
    json.key("reduced");
    json.boolean(view.reduce);
    json.end_object();
  }
  json.key("nodes");
  json.begin_array();
  for (const Graph::Node& node : graph.nodes) {
    json.begin_object(true);
    json.key("key");
    json.string(node.key);
    json.key("version");
    json.string_or_null(node.has_version ? std::optional<std::string_view>(node.version) : std::nullopt);
    json.key("asked");
    json.boolean(node.asked);
    json.key("state");
    json.string(state_name(node.state));
    if (view.depth) {
      json.key("hidden");
      json.number(static_cast<int64_t>(node.hidden));
    }
    json.end_object();
  }
  json.end_array();
  json.key("edges");
  json.begin_array();
  for (const Graph::Edge& edge : graph.edges) {
    json.begin_object(true);
    json.key("from");
    // Ends are indices into this graph's own nodes, written as keys.
    json.string(graph.nodes[edge.from].key);
    json.key("to");
    json.string(graph.nodes[edge.to].key);
    json.key("kind");
    json.string(kind_name(edge.kind));
    json.key("constraints");
    json.strings({edge.constraints.begin(), edge.constraints.end()});
    json.key("failed");
    json.boolean(edge.failed);
    json.end_object();
  }
  json.end_array();
  json.end_object();
  // False once a flush has failed, though earlier pieces may already be delivered.
  return json.finish();
}

}  // namespace lodex::inspect
