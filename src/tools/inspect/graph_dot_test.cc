// The DOT text of a graph: names quoted whatever they hold, the styles of
// each kind of node and edge.
#include "tools/inspect/graph_dot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lodex::inspect::Graph;

// Compares the whole text, so the order of statements and of attributes within them counts too.
TEST(GraphDotTest, StylesAndQuoting) {
  Graph graph;
  // The fields are key, version, has_version, asked and state; hidden is left at its default of 0,
  // so no label gets a "more" line. The second name holds both characters that need escaping.
  graph.nodes = {{"app", "1.0", true, true, Graph::Node::State::found},
                 {"we\"ird\\name", "", false, false, Graph::Node::State::found},
                 {"old", "0.1", true, false, Graph::Node::State::failed},
                 {"gone", "", false, false, Graph::Node::State::missing}};
  // The numbers are positions in the nodes above: 0 is app, 3 is gone. The second edge is both
  // private and failed, which shows that red takes the place of grey; the third is the one edge
  // whose text depends on static_libs.
  graph.edges = {{0, 1, Graph::Edge::Kind::requires, {">= 1", "< 2"}, false},
                 {0, 2, Graph::Edge::Kind::requires_private, {">= 1"}, true},
                 {1, 3, Graph::Edge::Kind::requires_private, {}, false},
                 {1, 2, Graph::Edge::Kind::conflicts, {"< 1"}, true}};
  // Everything before the edge that varies, so that each expectation can put its own form of that
  // edge between head and conflict. In these literals \\n is the two characters backslash and n
  // that DOT reads as a line break.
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
  // Only the color of the one edge differs from the expectation above; the failed private edge in
  // head reads the same in both.
  EXPECT_EQ(lodex::inspect::graph_dot(graph, true), head + "  \"we\\\"ird\\\\name\" -> \"gone\" [style=dashed];\n" + conflict);
}

}  // namespace

namespace {

// The edge lines of a graph's DOT text.
std::vector<std::string> edge_lines(const std::string& dot) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < dot.size()) {
    // Each line has to end in a newline, as those of graph_dot do. Without one, end would be npos,
    // and end + 1 would wrap to 0 and start the scan again.
    const size_t end = dot.find('\n', at);
    const std::string line = dot.substr(at, end - at);
    // The arrow with its spaces tells an edge from a node line, as long as no node's key or
    // version contains it.
    if (line.find(" -> ") != std::string::npos) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Draws one graph under each choice of labels and compares only the edge lines, since the choice
// does not touch the nodes.
TEST(GraphDotTest, WhichConstraintsLabelTheEdges) {
  using lodex::inspect::EdgeLabels;
  Graph graph;
  // pinned and other share version 2.0, while bare has none to compare with. The 3 on other is its
  // count of hidden requirements, checked at the end of the test.
  graph.nodes = {{"app", "1.0", true, true, Graph::Node::State::found, 0},
                 {"pinned", "2.0", true, false, Graph::Node::State::found, 0},
                 {"bare", "", false, false, Graph::Node::State::found, 0},
                 {"other", "2.0", true, false, Graph::Node::State::found, 3}};
  // In order: a constraint equal to the target's version, the same beside a second one, two that
  // are written differently from it, one on a node without a version, and a conflict whose text
  // does equal the version.
  graph.edges = {{0, 1, Graph::Edge::Kind::requires, {"= 2.0"}, false},
                 {0, 3, Graph::Edge::Kind::requires, {"= 2.0", ">= 1"}, false},
                 {1, 3, Graph::Edge::Kind::requires, {"= 2.0.0", "= 1.9"}, false},
                 {3, 2, Graph::Edge::Kind::requires_private, {"= 2.0"}, false},
                 {2, 1, Graph::Edge::Kind::conflicts, {"= 2.0"}, false}};
  // With all constraints shown, even those that repeat the target's version appear, joined by a
  // comma in the order they are stored.
  const std::vector<std::string> all = {
      "  \"app\" -> \"pinned\" [label=\"= 2.0\"];",
      "  \"app\" -> \"other\" [label=\"= 2.0, >= 1\"];",
      "  \"pinned\" -> \"other\" [label=\"= 2.0.0, = 1.9\"];",
      "  \"other\" -> \"bare\" [label=\"= 2.0\", style=dashed, color=grey60, fontcolor=grey60];",
      "  \"bare\" -> \"pinned\" [arrowhead=tee, style=dashed, label=\"conflicts = 2.0\"];"};
  // Called without the last argument, to pin down that the default is the same as asking for all.
  EXPECT_EQ(edge_lines(lodex::inspect::graph_dot(graph, false)), all);
  EXPECT_EQ(edge_lines(lodex::inspect::graph_dot(graph, false, EdgeLabels::all)), all);
  // Differing: "= VERSION" of the version the node has, written the same,
  // is left out; a node without a version, another text of the version or a
  // conflict keeps its label.
  EXPECT_EQ(edge_lines(lodex::inspect::graph_dot(graph, false, EdgeLabels::differing)),
            (std::vector<std::string>{
                "  \"app\" -> \"pinned\";",
                "  \"app\" -> \"other\" [label=\">= 1\"];",
                "  \"pinned\" -> \"other\" [label=\"= 2.0.0, = 1.9\"];",
                "  \"other\" -> \"bare\" [label=\"= 2.0\", style=dashed, color=grey60, fontcolor=grey60];",
                "  \"bare\" -> \"pinned\" [arrowhead=tee, style=dashed, label=\"conflicts = 2.0\"];"}));
  // The private edge loses its label but keeps its dashes and grey, and the conflict keeps its
  // whole label: the choice rules the constraints of requirements, not the styles.
  EXPECT_EQ(edge_lines(lodex::inspect::graph_dot(graph, false, EdgeLabels::none)),
            (std::vector<std::string>{
                "  \"app\" -> \"pinned\";", "  \"app\" -> \"other\";", "  \"pinned\" -> \"other\";",
                "  \"other\" -> \"bare\" [style=dashed, color=grey60, fontcolor=grey60];",
                "  \"bare\" -> \"pinned\" [arrowhead=tee, style=dashed, label=\"conflicts = 2.0\"];"}));
  // A package whose requirements a depth left out says how many.
  EXPECT_NE(lodex::inspect::graph_dot(graph, false).find("  \"other\" [label=\"other\\n2.0\\n+3 more\"];\n"),
            std::string::npos);
}

}  // namespace
