// The requirement graph of an answer: one node per package of the closure,
// one edge per package and package it requires (both kinds of requirement,
// the constraints of each written on it), and the conflicts met among them.
// For a failed answer, the part of the graph its failure shows: the chain
// of requirements down to what failed.
#pragma once

#include <string>
#include <vector>

#include "api/model_access.h"

namespace lodex::inspect {

struct Graph {
  struct Node {
    enum class State { found, failed, missing };
    std::string key;
    std::string version;  // empty: none known
    bool has_version = false;
    bool asked = false;   // a module of the question
    State state = State::found;
    size_t hidden = 0;    // requirements to packages left out of the graph (see within_depth)
  };
  struct Edge {
    enum class Kind { requires, requires_private, conflicts };
    size_t from = 0, to = 0;  // node indexes
    Kind kind = Kind::requires;
    std::vector<std::string> constraints;  // "OP VERSION" of each requirement it stands for, each once
    bool failed = false;
  };
  std::vector<Node> nodes;
  std::vector<Edge> edges;
};

Graph graph_of(const lodex::impl::AnswerModel& model);

// "OP VERSION", or empty for a requirement without a constraint.
std::string constraint_text(lodex::impl::Comparison comparison, const char* version);

}  // namespace lodex::inspect
