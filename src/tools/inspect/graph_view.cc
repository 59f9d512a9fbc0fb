#include "tools/inspect/graph_view.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace lodex::inspect {

namespace {

bool is_requirement(const Graph::Edge& edge) { return edge.kind != Graph::Edge::Kind::conflicts; }

// A set of small numbers, one bit each.
class Bits {
 public:
  explicit Bits(size_t size) : words_((size + 63) / 64, 0) {}
  void set(size_t i) { words_[i / 64] |= uint64_t{1} << (i % 64); }
  bool has(size_t i) const { return (words_[i / 64] >> (i % 64)) & 1; }
  void clear() { std::fill(words_.begin(), words_.end(), 0); }
  void add(const Bits& other) {
    for (size_t i = 0; i < words_.size(); ++i) words_[i] |= other.words_[i];
  }

 private:
  std::vector<uint64_t> words_;
};

// The strongly connected components of the nodes joined by the edges that
// `uses` picks, by Tarjan's method without recursion (a chain of
// requirements may be long). Components are numbered as they are closed:
// every edge leaving a component goes to one of a lower number.
struct Components {
  std::vector<size_t> of;  // node -> component
  size_t count = 0;
};

template <typename Uses>
Components components(const Graph& graph, const std::vector<std::vector<size_t>>& out, Uses uses) {
  constexpr size_t unseen = std::numeric_limits<size_t>::max();
  const size_t n = graph.nodes.size();
  Components result;
  result.of.assign(n, unseen);
  std::vector<size_t> order(n, unseen), low(n, 0), stack;
  std::vector<bool> on_stack(n, false);
  std::vector<std::pair<size_t, size_t>> walk;  // node, next of its out edges
  size_t counter = 0;
  for (size_t root = 0; root < n; ++root) {
    if (order[root] != unseen) continue;
    walk.emplace_back(root, 0);
    order[root] = low[root] = counter++;
    stack.push_back(root);
    on_stack[root] = true;
    while (!walk.empty()) {
      auto& [node, next] = walk.back();
      if (next < out[node].size()) {
        const Graph::Edge& edge = graph.edges[out[node][next++]];
        if (!uses(edge)) continue;
        const size_t to = edge.to;
        if (order[to] == unseen) {
          order[to] = low[to] = counter++;
          stack.push_back(to);
          on_stack[to] = true;
          walk.emplace_back(to, 0);
        } else if (on_stack[to]) {
          low[node] = std::min(low[node], order[to]);
        }
        continue;
      }
      const size_t done = node;
      walk.pop_back();
      if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
      if (low[done] != order[done]) continue;
      size_t member;
      do {
        member = stack.back();
        stack.pop_back();
        on_stack[member] = false;
        result.of[member] = result.count;
      } while (member != done);
      ++result.count;
    }
  }
  return result;
}

// Marks in `implied` each edge that `may_go` allows to leave out and that a
// longer path of edges that `uses` picks implies. An edge joining two
// components is implied when its head's component can be reached from
// another successor component of its tail's; within a component nothing
// is left out, so that a cycle stays joined.
template <typename Uses, typename MayGo>
void mark_implied(const Graph& graph, const std::vector<std::vector<size_t>>& out, Uses uses, MayGo may_go,
                  std::vector<bool>& implied) {
  const Components parts = components(graph, out, uses);
  std::vector<std::vector<size_t>> next(parts.count);  // successor components, each once
  for (const Graph::Edge& edge : graph.edges) {
    const size_t from = parts.of[edge.from], to = parts.of[edge.to];
    if (uses(edge) && from != to) next[from].push_back(to);
  }
  std::vector<std::vector<size_t>> leaving(parts.count);  // the edges that may go, by their tail's component
  for (size_t i = 0; i < graph.edges.size(); ++i) {
    const Graph::Edge& edge = graph.edges[i];
    if (uses(edge) && may_go(edge) && parts.of[edge.from] != parts.of[edge.to]) leaving[parts.of[edge.from]].push_back(i);
  }
  // reach: for each component, those a path of one edge or more reaches;
  // further: for the one at hand, those a path of two or more does.
  std::vector<Bits> reach(parts.count, Bits(parts.count));
  Bits further(parts.count);
  for (size_t part = 0; part < parts.count; ++part) {  // successors are numbered lower: done already
    std::sort(next[part].begin(), next[part].end());
    next[part].erase(std::unique(next[part].begin(), next[part].end()), next[part].end());
    further.clear();
    for (size_t successor : next[part]) further.add(reach[successor]);
    for (size_t edge : leaving[part])
      if (further.has(parts.of[graph.edges[edge].to])) implied[edge] = true;
    reach[part].add(further);
    for (size_t successor : next[part]) reach[part].set(successor);
  }
}

}  // namespace

Graph within_depth(const Graph& graph, size_t depth) {
  const size_t n = graph.nodes.size();
  std::vector<std::vector<size_t>> out(n);
  for (size_t i = 0; i < graph.edges.size(); ++i)
    if (is_requirement(graph.edges[i])) out[graph.edges[i].from].push_back(i);
  // Breadth first from the modules asked: each node's fewest steps.
  constexpr size_t far = std::numeric_limits<size_t>::max();
  std::vector<size_t> steps(n, far), queue;
  for (size_t node = 0; node < n; ++node)
    if (graph.nodes[node].asked) {
      steps[node] = 0;
      queue.push_back(node);
    }
  for (size_t at = 0; at < queue.size(); ++at) {
    const size_t node = queue[at];
    if (steps[node] == depth) continue;
    for (size_t edge : out[node]) {
      const size_t to = graph.edges[edge].to;
      if (steps[to] != far) continue;
      steps[to] = steps[node] + 1;
      queue.push_back(to);
    }
  }
  Graph kept;
  std::vector<size_t> index(n, far);
  for (size_t node = 0; node < n; ++node) {
    if (steps[node] == far) continue;
    index[node] = kept.nodes.size();
    kept.nodes.push_back(graph.nodes[node]);
  }
  for (const Graph::Edge& edge : graph.edges) {
    if (index[edge.from] == far) continue;
    if (index[edge.to] == far) {
      if (is_requirement(edge)) ++kept.nodes[index[edge.from]].hidden;
      continue;
    }
    Graph::Edge copy = edge;
    copy.from = index[edge.from];
    copy.to = index[edge.to];
    kept.edges.push_back(std::move(copy));
  }
  return kept;
}

Graph transitive_reduction(const Graph& graph) {
  std::vector<std::vector<size_t>> out(graph.nodes.size());
  for (size_t i = 0; i < graph.edges.size(); ++i) out[graph.edges[i].from].push_back(i);
  using Kind = Graph::Edge::Kind;
  std::vector<bool> implied(graph.edges.size(), false);
  // Public edges by public paths; private ones by paths of either kind.
  mark_implied(
      graph, out, [](const Graph::Edge& edge) { return edge.kind == Kind::requires; },
      [](const Graph::Edge& edge) { return !edge.failed; }, implied);
  mark_implied(
      graph, out, [](const Graph::Edge& edge) { return is_requirement(edge); },
      [](const Graph::Edge& edge) { return edge.kind == Kind::requires_private && !edge.failed; }, implied);
  Graph reduced;
  reduced.nodes = graph.nodes;
  for (size_t i = 0; i < graph.edges.size(); ++i)
    if (!implied[i]) reduced.edges.push_back(graph.edges[i]);
  return reduced;
}

Graph view_of(const Graph& graph, const GraphView& view) {
  Graph shown = view.depth ? within_depth(graph, *view.depth) : graph;
  return view.reduce ? transitive_reduction(shown) : shown;
}

}  // namespace lodex::inspect
