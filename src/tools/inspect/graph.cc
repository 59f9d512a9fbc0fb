/*
 * Turns an answer model into a Graph in two passes: packages and their requirements first, then
 * the recorded failure laid over the same nodes and edges. GraphBuilder carries the shared state:
 * it finds a node by its key and an edge by its two ends, so the passes can name a package again
 * without making it twice. The failure pass comes second because it marks what the first pass
 * made, and adds what it lacks.
 */
#include "tools/inspect/graph.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "api/model_access.h"

namespace lodex::inspect {

namespace {

using lodex::impl::AnswerModel;
using lodex::impl::Failure;

// Nodes and edges are handed around as positions in graph_'s vectors. Both vectors are only
// appended to, so a position stays right while the graph grows, which a pointer would not.
class GraphBuilder {
 public:
  size_t node(const std::string& key) {
    // The size before the push is the position the new node will get. For a known key emplace
    // changes nothing, and at->second is the earlier position.
    const auto [at, added] = index_.emplace(key, graph_.nodes.size());
    if (added) {
      Graph::Node node;
      node.key = key;
      graph_.nodes.push_back(std::move(node));
    }
    return at->second;
  }
  void set_version(size_t node, const std::optional<std::string>& version) {
    if (!version) return;
    graph_.nodes[node].version = *version;
    graph_.nodes[node].has_version = true;
  }
  // An edge of the pair, made once: a public requirement wins over a private
  // one, and each constraint is written once.
  Graph::Edge& edge(size_t from, size_t to, Graph::Edge::Kind kind, const std::string& constraint) {
    // Part of the edge's key, so a conflict and a requirement between the same two packages stay
    // two edges, while a public and a private requirement share one.
    const bool conflict = kind == Graph::Edge::Kind::conflicts;
    const auto [at, added] = edges_.emplace(std::make_tuple(from, to, conflict), graph_.edges.size());
    if (added) {
      Graph::Edge edge;
      edge.from = from;
      edge.to = to;
      edge.kind = kind;
      graph_.edges.push_back(edge);
    }
    Graph::Edge& edge = graph_.edges[at->second];
    // Private then public ends public; public then private stays public, since the later private
    // kind is not written.
    if (kind == Graph::Edge::Kind::requires) edge.kind = kind;
    if (!constraint.empty() &&
        std::find(edge.constraints.begin(), edge.constraints.end(), constraint) == edge.constraints.end())
      edge.constraints.push_back(constraint);
    // The reference points into a vector: use it before the next call that may add an edge.
    return edge;
  }
  std::vector<Graph::Node>& nodes() { return graph_.nodes; }
  Graph take() { return std::move(graph_); }

 private:
  Graph graph_;
  std::map<std::string, size_t> index_;
  std::map<std::tuple<size_t, size_t, bool>, size_t> edges_;
};

std::string constraint_of(const Failure::Requirement& requirement) {
  return constraint_text(requirement.comparison, requirement.version ? requirement.version->c_str() : nullptr);
}

Graph::Edge::Kind kind_of(const Failure::Requirement& requirement) {
  return requirement.is_private ? Graph::Edge::Kind::requires_private : Graph::Edge::Kind::requires;
}

// The name of the package a file is for: its file name without ".lx".
std::string name_of_file(const std::string& path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
  // "a/b/foo.lx" becomes "foo.lx", then "foo"; a bare ".lx" is left as it is.
  std::string name = path.substr(path.rfind('/') + 1);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".lx") == 0) name.resize(name.size() - 3);
  return name;
}

// What the failure shows: its chain, and the requirement, package or
// conflict that failed.
void add_failure(GraphBuilder& graph, const Failure& failure) {
  // After the loop these two describe the last step of the chain: its node, and the requirement it
  // was following when the failure came.
  std::optional<size_t> previous;
  const Failure::Requirement* followed = nullptr;
  for (const Failure::Step& step : failure.chain) {
    const size_t node = graph.node(step.package);
    graph.set_version(node, step.version);
    // An edge is drawn one step late, once its target is known. For app requiring a, and a
    // requiring b that fails, this draws app to a; the requirement on b is left in followed for
    // the lambda below.
    if (previous && followed) graph.edge(*previous, node, kind_of(*followed), constraint_of(*followed));
    previous = node;
    followed = step.requirement ? &*step.requirement : nullptr;
  }
  if (!failure.chain.empty()) graph.nodes()[graph.node(failure.chain.front().package)].asked = true;

  // The package that failed, and the edge to it that failed, if any.
  auto failed = [&](const std::string& key, Graph::Node::State state) {
    const size_t node = graph.node(key);
    graph.nodes()[node].state = state;
    // With no chain nothing led to the package, so it is marked as asked for itself.
    if (!previous) graph.nodes()[node].asked = true;
    if (previous && followed) graph.edge(*previous, node, kind_of(*followed), constraint_of(*followed)).failed = true;
    return node;
  };
  switch (failure.kind) {
    case Failure::Kind::none: break;
    case Failure::Kind::not_found:
    case Failure::Kind::requirement_not_found: failed(failure.requirement.name, Graph::Node::State::missing); break;
    case Failure::Kind::version:
    case Failure::Kind::requirement_version:
      // The inner call makes or finds the node and marks it before the version found is written on
      // it.
      graph.set_version(failed(failure.package, Graph::Node::State::failed), failure.found_version);
      break;
    case Failure::Kind::refused_file:
      failed(followed ? followed->name : name_of_file(failure.file), Graph::Node::State::failed);
      break;
    case Failure::Kind::missing_field:
      // The fault lies in the last package of the chain itself, so no node or edge is added.
      if (previous) graph.nodes()[*previous].state = Graph::Node::State::failed;
      break;
    case Failure::Kind::conflict: {
      // The conflict edge needs a package to start from, and back() below needs at least one
      // member.
      if (!previous || failure.members.empty()) break;
      // The declaring package, down its requirements to the package that
      // meets the conflict.
      for (size_t i = 0; i < failure.members.size(); ++i) {
        const size_t node = graph.node(failure.members[i].package);
        graph.set_version(node, failure.members[i].version);
        // Members a, b, c give the edges a to b and b to c; the empty constraint adds no text to
        // them.
        if (i > 0) graph.edge(graph.node(failure.members[i - 1].package), node, Graph::Edge::Kind::requires, "");
      }
      const size_t member = graph.node(failure.members.back().package);
      graph.nodes()[member].state = Graph::Node::State::failed;
      graph.edge(*previous, member, Graph::Edge::Kind::conflicts, constraint_of(failure.requirement)).failed = true;
      break;
    }
  }
}

}  // namespace

Graph graph_of(const AnswerModel& model) {
  GraphBuilder graph;
  for (const AnswerModel::PackageEntry& package : model.packages) {
    const size_t node = graph.node(package.key);
    // The test must come first: a std::string cannot be built from a null pointer.
    if (package.version) graph.set_version(node, std::string(package.version));
    graph.nodes()[node].asked = package.requested;
  }
  for (const AnswerModel::Requirement& requirement : model.requires) {
    if (!requirement.from) continue;  // the question's own
    graph.edge(graph.node(requirement.from), graph.node(requirement.to),
               requirement.is_private ? Graph::Edge::Kind::requires_private : Graph::Edge::Kind::requires,
               constraint_text(requirement.comparison, requirement.version));
  }
  // Must follow the loops above: the package loop assigns asked outright and would undo a mark set
  // by the failure.
  add_failure(graph, model.failure);
  return graph.take();
}

std::string constraint_text(lodex::impl::Comparison comparison, const char* version) {
  // The empty text is what edge() skips, so such a requirement gives an edge without a constraint.
  if (comparison == lodex::impl::Comparison::any) return "";
  return std::string(lodex::impl::comparison_to_str(comparison)) + " " + (version ? version : "");
}

}  // namespace lodex::inspect
