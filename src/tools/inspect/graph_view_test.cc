// The parts of a graph drawn: a depth from the modules asked, and the
// transitive reduction (public and private paths, cycles, what always stays).
#include "tools/inspect/graph_view.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using lodex::inspect::Graph;
using Kind = Graph::Edge::Kind;

struct EdgeSpec {
  std::string from, to;
  Kind kind = Kind::requires;
  bool failed = false;
};

// Nodes named by the edges' ends in order of appearance (the first asked,
// and any named in `asked`), the edges as given.
Graph graph_of_edges(const std::vector<EdgeSpec>& edges, const std::vector<std::string>& asked = {}) {
  Graph graph;
  auto node = [&](const std::string& key) {
    for (size_t i = 0; i < graph.nodes.size(); ++i)
      if (graph.nodes[i].key == key) return i;
    Graph::Node added;
    added.key = key;
    added.asked = graph.nodes.empty();
    for (const std::string& name : asked) added.asked = added.asked || name == key;
    graph.nodes.push_back(added);
    return graph.nodes.size() - 1;
  };
  for (const EdgeSpec& spec : edges) {
    Graph::Edge edge;
    edge.from = node(spec.from);
    edge.to = node(spec.to);
    edge.kind = spec.kind;
    edge.failed = spec.failed;
    graph.edges.push_back(edge);
  }
  return graph;
}

std::vector<std::string> edge_names(const Graph& graph) {
  std::vector<std::string> names;
  for (const Graph::Edge& edge : graph.edges)
    names.push_back(graph.nodes[edge.from].key + (edge.kind == Kind::conflicts ? "-|" : "->") +
                    graph.nodes[edge.to].key);
  return names;
}

using Names = std::vector<std::string>;

TEST(TransitiveReductionTest, LeavesOutWhatLongerPathsImply) {
  const struct {
    const char* name;
    std::vector<EdgeSpec> edges;
    Names kept;
  } cases[] = {
      {"diamond", {{"a", "b"}, {"a", "c"}, {"b", "d"}, {"c", "d"}, {"a", "d"}}, {"a->b", "a->c", "b->d", "c->d"}},
      {"chain with shortcuts",
       {{"a", "b"}, {"a", "c"}, {"b", "c"}, {"a", "d"}, {"c", "d"}, {"b", "d"}},
       {"a->b", "b->c", "c->d"}},
      {"nothing implied", {{"a", "b"}, {"a", "c"}, {"c", "d"}}, {"a->b", "a->c", "c->d"}},
      // A private path does not imply a public edge: without --static, c's
      // flags come to a through a's own requirement only.
      {"public edge, private path",
       {{"a", "b"}, {"b", "c", Kind::requires_private}, {"a", "c"}},
       {"a->b", "b->c", "a->c"}},
      {"private edge, public path", {{"a", "b"}, {"b", "c"}, {"a", "c", Kind::requires_private}}, {"a->b", "b->c"}},
      {"private edge, mixed path",
       {{"a", "b", Kind::requires_private}, {"b", "c"}, {"a", "c", Kind::requires_private}},
       {"a->b", "b->c"}},
      {"the failed edge stays", {{"a", "b"}, {"b", "c"}, {"a", "c", Kind::requires, true}}, {"a->b", "b->c", "a->c"}},
      {"a conflict stays", {{"a", "d"}, {"d", "b"}, {"a", "b", Kind::conflicts}}, {"a->d", "d->b", "a-|b"}},
      {"a conflict is no path", {{"a", "b", Kind::conflicts}, {"b", "c"}, {"a", "c"}}, {"a-|b", "b->c", "a->c"}},
      // In a cycle every edge stays: leaving out any would part it.
      {"cycle", {{"a", "b"}, {"b", "c"}, {"c", "a"}, {"a", "c"}}, {"a->b", "b->c", "c->a", "a->c"}},
      {"into a cycle", {{"r", "x"}, {"r", "y"}, {"x", "y"}, {"y", "x"}}, {"r->x", "r->y", "x->y", "y->x"}},
      {"past a cycle",
       {{"r", "x"}, {"x", "y"}, {"y", "x"}, {"y", "z"}, {"r", "z"}, {"x", "z"}},
       {"r->x", "x->y", "y->x", "y->z", "x->z"}},
      {"self", {{"a", "a"}, {"a", "b"}}, {"a->a", "a->b"}},
  };
  for (const auto& c : cases) {
    const Graph graph = graph_of_edges(c.edges);
    const Graph reduced = lodex::inspect::transitive_reduction(graph);
    EXPECT_EQ(edge_names(reduced), c.kept) << c.name;
    EXPECT_EQ(reduced.nodes.size(), graph.nodes.size()) << c.name;
  }
}

TEST(TransitiveReductionTest, LongChainAndEveryShortcut) {
  // A long chain, with edges from its head to many of its nodes: only the
  // chain stays.
  constexpr size_t length = 5000;
  Graph graph;
  graph.nodes.resize(length);
  for (size_t i = 0; i + 1 < length; ++i) graph.edges.push_back({i, i + 1, Kind::requires, {}, false});
  for (size_t i = 2; i < length; i += 7) graph.edges.push_back({0, i, Kind::requires, {}, false});
  const Graph reduced = lodex::inspect::transitive_reduction(graph);
  ASSERT_EQ(reduced.edges.size(), length - 1);
  for (size_t i = 0; i + 1 < length; ++i) EXPECT_EQ(reduced.edges[i].to, reduced.edges[i].from + 1);
}

TEST(WithinDepthTest, KeepsThePackagesNearTheQuestion) {
  // a asked; a -> b -> c -> d, a -> c, c -| e, and x asked with x -> d.
  const std::vector<EdgeSpec> edges = {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"a", "c"}, {"c", "e", Kind::conflicts}};
  struct Expected {
    size_t depth;
    Names nodes, edges;
    std::vector<size_t> hidden;
  };
  const Expected cases[] = {
      {0, {"a"}, {}, {2}},
      {1, {"a", "b", "c"}, {"a->b", "b->c", "a->c"}, {0, 0, 1}},
      {2, {"a", "b", "c", "d"}, {"a->b", "b->c", "c->d", "a->c"}, {0, 0, 0, 0}},
      {9, {"a", "b", "c", "d"}, {"a->b", "b->c", "c->d", "a->c"}, {0, 0, 0, 0}},
  };
  const Graph graph = graph_of_edges(edges);
  for (const Expected& c : cases) {
    const Graph kept = lodex::inspect::within_depth(graph, c.depth);
    Names nodes;
    std::vector<size_t> hidden;
    for (const Graph::Node& node : kept.nodes) {
      nodes.push_back(node.key);
      hidden.push_back(node.hidden);
    }
    EXPECT_EQ(nodes, c.nodes) << c.depth;
    EXPECT_EQ(edge_names(kept), c.edges) << c.depth;
    EXPECT_EQ(hidden, c.hidden) << c.depth;
  }
  // e, which only a conflict reaches, is never kept. With two modules
  // asked, the steps count from the nearer.
  const Graph two = graph_of_edges({{"a", "b"}, {"b", "c"}, {"x", "c"}, {"c", "d"}}, {"x"});
  Names nodes;
  for (const Graph::Node& node : lodex::inspect::within_depth(two, 1).nodes) nodes.push_back(node.key);
  EXPECT_EQ(nodes, (Names{"a", "b", "c", "x"}));
}

TEST(GraphViewTest, DepthFirstThenTheReductionOfWhatIsLeft) {
  // Within depth 1 of a: b and c; the edge a -> c is implied by a -> b -> c.
  const Graph graph = graph_of_edges({{"a", "b"}, {"a", "c"}, {"b", "c"}, {"c", "d"}});
  lodex::inspect::GraphView view;
  EXPECT_TRUE(view.whole());
  EXPECT_EQ(edge_names(lodex::inspect::view_of(graph, view)), (Names{"a->b", "a->c", "b->c", "c->d"}));
  view.depth = 1;
  view.reduce = true;
  const Graph shown = lodex::inspect::view_of(graph, view);
  EXPECT_EQ(edge_names(shown), (Names{"a->b", "b->c"}));
  EXPECT_EQ(shown.nodes.size(), 3u);
  EXPECT_EQ(shown.nodes[2].hidden, 1u);
}

}  // namespace
