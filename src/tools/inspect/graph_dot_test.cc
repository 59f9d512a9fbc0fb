// The DOT text of a graph: names quoted whatever they hold, the styles of
// each kind of node and edge.
#include "tools/inspect/graph_dot.h"

#include <gtest/gtest.h>

namespace {

using lodex::inspect::Graph;

TEST(GraphDotTest, StylesAndQuoting) {
  Graph graph;
  graph.nodes = {{"app", "1.0", true, true, Graph::Node::State::found},
                 {"we\"ird\\name", "", false, false, Graph::Node::State::found},
                 {"old", "0.1", true, false, Graph::Node::State::failed},
                 {"gone", "", false, false, Graph::Node::State::missing}};
  graph.edges = {{0, 1, Graph::Edge::Kind::requires, {">= 1", "< 2"}, false},
                 {0, 2, Graph::Edge::Kind::requires_private, {">= 1"}, true},
                 {1, 3, Graph::Edge::Kind::requires_private, {}, false},
                 {1, 2, Graph::Edge::Kind::conflicts, {"< 1"}, true}};
  const std::string head =
      "digraph lodex {\n"
      "  rankdir=LR;\n"
      "  node [shape=box, style=rounded, fontname=\"sans-serif\", fontsize=11];\n"
      "  edge [fontname=\"sans-serif\", fontsize=9];\n"
      "  \"app\" [label=\"app\\n1.0\", penwidth=2];\n"
      "  \"we\\\"ird\\\\name\" [label=\"we\\\"ird\\\\name\"];\n"
      "  \"old\" [label=\"old\\n0.1\", color=red, fontcolor=red];\n"
      "  \"gone\" [label=\"gone\\n(not found)\", color=red, fontcolor=red, style=\"rounded,dashed\"];\n"
      "  \"app\" -> \"we\\\"ird\\\\name\" [label=\">= 1, < 2\"];\n"
      "  \"app\" -> \"old\" [label=\">= 1\", style=dashed, color=red, fontcolor=red, penwidth=2];\n";
  const std::string conflict =
      "  \"we\\\"ird\\\\name\" -> \"old\" [arrowhead=tee, style=dashed, label=\"conflicts < 1\", color=red, "
      "fontcolor=red, penwidth=2];\n"
      "}\n";
  // Without --static a private edge that did not fail is grey; with it, black.
  EXPECT_EQ(lodex::inspect::graph_dot(graph, false),
            head + "  \"we\\\"ird\\\\name\" -> \"gone\" [style=dashed, color=grey60, fontcolor=grey60];\n" + conflict);
  EXPECT_EQ(lodex::inspect::graph_dot(graph, true), head + "  \"we\\\"ird\\\\name\" -> \"gone\" [style=dashed];\n" + conflict);
}

}  // namespace
