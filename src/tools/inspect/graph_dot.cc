/*
 * Writes a Graph as DOT text in one pass: fixed defaults, then the nodes, then the edges, in the
 * order of the graph's vectors. An edge names its ends by the same quoted key the node was written
 * with, which is how DOT ties them together. Every key, version and constraint goes through
 * quoted() before it reaches the output.
 */
#include "tools/inspect/graph_dot.h"

namespace lodex::inspect {

namespace {

// A DOT quoted string: only the quote is an escape of DOT's own, but a
// label reads backslash escapes too, so a backslash is doubled as well.
void quoted(std::string& out, const std::string& text) {
  // Appends to out instead of returning a string; we"ird\name is written as "we\"ird\\name".
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// The edge's constraints that the labels show, joined.
std::string constraints_shown(const Graph& graph, const Graph::Edge& edge, EdgeLabels labels) {
  const bool conflict = edge.kind == Graph::Edge::Kind::conflicts;
  if (labels == EdgeLabels::none && !conflict) return "";
  const Graph::Node& to = graph.nodes[edge.to];
  // Has to be spelled as constraint_text spells an equality, for the comparison below is of plain
  // text: with version 2.0, "= 2.0" is dropped but "= 2.0.0" is kept.
  const std::string obvious = to.has_version ? "= " + to.version : std::string();
  std::string out;
  for (const std::string& text : edge.constraints) {
    if (labels == EdgeLabels::differing && !conflict && to.has_version && text == obvious) continue;
    out.append(out.empty() ? "" : ", ").append(text);
  }
  return out;
}

}  // namespace

std::string graph_dot(const Graph& graph, bool static_libs, EdgeLabels labels) {
  std::string out =
      "digraph lodex {\n"
      "  rankdir=LR;\n"
      "  node [shape=box, style=rounded, fontname=\"sans-serif\", fontsize=11];\n"
      "  edge [fontname=\"sans-serif\", fontsize=9];\n";
  for (const Graph::Node& node : graph.nodes) {
    out += "  ";
    quoted(out, node.key);
    out += " [label=";
    std::string label = node.key;
    if (node.has_version) label += "\n" + node.version;
    if (node.state == Graph::Node::State::missing) label += "\n(not found)";
    if (node.hidden > 0) label += "\n+" + std::to_string(node.hidden) + " more";
    // Written as DOT's \n between the lines.
    std::string escaped;
    // Quoting comes before the line breaks are rewritten. The other way round, quoted() would
    // double the backslash of \n and the label would show it as text.
    quoted(escaped, label);
    std::string with_breaks;
    for (char c : escaped) with_breaks += c == '\n' ? std::string("\\n") : std::string(1, c);
    out += with_breaks;
    if (node.asked) out += ", penwidth=2";
    if (node.state == Graph::Node::State::failed) out += ", color=red, fontcolor=red";
    // A node's own style replaces the default one, so rounded is repeated beside dashed.
    if (node.state == Graph::Node::State::missing) out += ", color=red, fontcolor=red, style=\"rounded,dashed\"";
    out += "];\n";
  }
  for (const Graph::Edge& edge : graph.edges) {
    out += "  ";
    quoted(out, graph.nodes[edge.from].key);
    out += " -> ";
    quoted(out, graph.nodes[edge.to].key);
    // Collected apart from out so that an edge without attributes gets no brackets at all.
    std::string attributes;
    auto add = [&](const std::string& attribute) { attributes.append(attributes.empty() ? "" : ", ").append(attribute); };
    std::string label = constraints_shown(graph, edge, labels);
    if (edge.kind == Graph::Edge::Kind::conflicts) {
      label = "conflicts" + (label.empty() ? "" : " " + label);
      add("arrowhead=tee");
      add("style=dashed");
    }
    if (!label.empty()) {
      std::string text;
      quoted(text, label);
      add("label=" + text);
    }
    if (edge.kind == Graph::Edge::Kind::requires_private) {
      add("style=dashed");
      // A failed edge skips the grey, because the red below would otherwise give it a second color
      // and fontcolor.
      if (!static_libs && !edge.failed) {
        add("color=grey60");
        add("fontcolor=grey60");
      }
    }
    if (edge.failed) {
      add("color=red");
      add("fontcolor=red");
      add("penwidth=2");
    }
    if (!attributes.empty()) out += " [" + attributes + "]";
    out += ";\n";
  }
  out += "}\n";
  return out;
}

}  // namespace lodex::inspect
