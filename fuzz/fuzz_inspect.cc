// lodex-inspect's commands, in-process, on a small tree of package files
// made from the input: the answer as data and its JSON document, the inputs
// (lines, watched paths, depfile), the requirement graph (DOT and JSON) and
// the explanation of why (text and JSON). Every JSON document must be valid
// JSON, and the answer's status the one lodex --cflags --libs gives.
//
// Input: one byte choosing the modules asked and --static, then the package
// files p0.lx, p1.lx, ... separated by 0xFF bytes (as for fuzz_whole_run).
#include <lodex/lodex.h>
#include <lodex/lodex.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/model_access.h"
#include "fuzz_support.h"
#include "tools/inspect/answer_json.h"
#include "tools/inspect/explanation.h"
#include "tools/inspect/graph.h"
#include "tools/inspect/graph_dot.h"
#include "tools/inspect/graph_json.h"
#include "tools/inspect/inputs.h"
#include "tools/inspect/json_writer.h"
#include "tools/inspect/why_json.h"
#include "tools/inspect/why_text.h"

namespace {

const char* const kModules[] = {
    "p0", "p0 p1", "p1 >= 1.0", "p0, p2 < 2", "p3 p0", "nosuch", "p0 = 1.0 p4", "p5", "p0-uninstalled",
    "p2 != 1",
};
constexpr int kMaxFiles = 6;

bool append(void* context, std::string_view text) {
  static_cast<std::string*>(context)->append(text);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& dir = fuzz_tree_dir();
  write_fuzz_tree(dir, data + 1, size - 1, kMaxFiles);

  const size_t choice = data[0] % (2 * std::size(kModules));
  lodex::inspect::Question question;
  question.modules = kModules[choice / 2];
  question.static_libs = choice % 2 == 1;
  const int options = question.static_libs ? LODEX_OPTION_STATIC : 0;

  lodex::inspect::ClientSetup setup;
  setup.environment = std::vector<std::string>{"LODEX_PATH=" + dir, "LODEX_LIBDIR="};
  setup.target = "";

  // json and inputs: the answer as data.
  std::string refused;
  std::optional<lodex::Client> made = lodex::inspect::client_for(setup, refused);
  FUZZ_CHECK(made.has_value());
  lodex::Client& client = *made;
  const lodex::Answer answer = client.answer(question.modules, options);
  FUZZ_CHECK(answer.status() == 0 || answer.status() == 1);
  std::string text;
  FUZZ_CHECK(lodex::inspect::write_answer_json(question, answer, append, &text));
  FUZZ_CHECK(JsonCheck::valid(text));

  std::vector<std::string> argv = {"lodex", "--cflags", "--libs"};
  if (question.static_libs) argv.push_back("--static");
  argv.push_back(question.modules);
  std::optional<lodex::Client> plain = lodex::inspect::client_for(setup, refused);
  FUZZ_CHECK(plain.has_value());
  FUZZ_CHECK(plain->run(argv).status() == answer.status());

  const std::string lines = lodex::inspect::input_lines(answer);
  FUZZ_CHECK(lines.empty() || lines.back() == '\n');
  std::string depfile, problem;
  if (lodex::inspect::depfile("out.o", lodex::inspect::watched_paths(answer), depfile, problem))
    FUZZ_CHECK(depfile.back() == '\n');
  else
    FUZZ_CHECK(!problem.empty());

  // graph, of the same answer.
  const lodex::inspect::Graph graph = lodex::inspect::graph_of(lodex::impl::answer_model_of(answer.get()));
  for (const lodex::inspect::Graph::Edge& edge : graph.edges)
    FUZZ_CHECK(edge.from < graph.nodes.size() && edge.to < graph.nodes.size());
  const std::string dot = lodex::inspect::graph_dot(graph, question.static_libs);
  FUZZ_CHECK(dot.size() >= 2 && dot.compare(dot.size() - 2, 2, "}\n") == 0);
  text.clear();
  FUZZ_CHECK(lodex::inspect::write_graph_json(question, answer.status(), graph, append, &text));
  FUZZ_CHECK(JsonCheck::valid(text));

  // why: each module on its own.
  const std::vector<lodex::inspect::ModuleExplanation> explanations =
      lodex::inspect::explain(question.modules, question.static_libs, setup);
  int status = 0;
  for (const lodex::inspect::ModuleExplanation& facts : explanations) {
    FUZZ_CHECK(facts.status == 0 || facts.status == 1);
    if (facts.status != 0) status = 1;
  }
  FUZZ_CHECK(!lodex::inspect::why_text(explanations, data[0] & 0x80).empty() || explanations.empty());
  text.clear();
  FUZZ_CHECK(lodex::inspect::write_why_json(question, status, explanations, append, &text));
  FUZZ_CHECK(JsonCheck::valid(text));
  return 0;
}
