// lodex-inspect: answers as data, for build tools and for people.
//
//   lodex-inspect json [--static] MODULES...
//   lodex-inspect inputs [--static] [--paths | --depfile=FILE --target=NAME] MODULES...
//   lodex-inspect why [--static] [--json] MODULES...
//   lodex-inspect graph [--static] [--format=dot|json] [--depth=N] [--reduce]
//                       [--labels=all|none|differing] MODULES...
//   lodex-inspect sbom [--static] [--format=cyclonedx-1.6|spdx-2.3|spdx-3.0] MODULES...
//
// Exit status: as lodex's for the same question (0 or 1; for why, 1 when
// any module would fail); 2 for a bad command line.
#include <glib.h>
#include <lodex/lodex.hpp>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/model_access.h"
#include "base/answer_cache_dir.h"
#include "base/io.h"
#include "build_config.h"
#include "client/options.h"
#include "client/program_name.h"
#include "tools/inspect/answer_json.h"
#include "tools/inspect/explanation.h"
#include "tools/inspect/graph.h"
#include "tools/inspect/graph_dot.h"
#include "tools/inspect/graph_json.h"
#include "tools/inspect/graph_view.h"
#include "tools/inspect/inputs.h"
#include "tools/inspect/replace_file.h"
#include "tools/inspect/sbom_command.h"
#include "tools/inspect/why_json.h"
#include "tools/inspect/why_text.h"

namespace {

using lodex::inspect::Question;

// Kept apart from 1, which the commands return when an answer fails or output cannot be written,
// so a caller can tell a mistyped command line from a failed question.
constexpr int kUsageError = 2;

// What the command line says.
struct Settings {
  // GLib's option parser stores through the address of each of these, and a flag there is a
  // gboolean, which is an int, so a C++ bool cannot take its place.
  gboolean static_libs = FALSE;
  gboolean paths = FALSE;
  gboolean version = FALSE;
  gboolean json = FALSE;
  // For this and the pointers below, null means the option was not given, while an empty string
  // means it was given with no value. main relies on that difference when it checks which options
  // go together.
  gchar* format = nullptr;
  gchar* depth = nullptr;
  gboolean reduce = FALSE;
  gchar* labels = nullptr;
  gchar** definitions = nullptr;
  gchar* depfile = nullptr;
  gchar* target = nullptr;
  // GLib allocates the strings while parsing and this struct owns them. g_free and g_strfreev both
  // accept null, so options that were not given need no test. A copy of the struct would free the
  // same strings twice, which is why Invocation holds a reference.
  ~Settings() {
    g_strfreev(definitions);
    g_free(depfile);
    g_free(target);
    g_free(format);
    g_free(depth);
    g_free(labels);
  }
};

// Gives back the status to exit with, so that a check in main or in a command can report and leave
// in one return statement.
int usage_error(const std::string& message) {
  fprintf(stderr, "lodex-inspect: %s\nRun 'lodex-inspect --help' to see the commands and options.\n",
          message.c_str());
  return kUsageError;
}

bool write_text(int fd, std::string_view text) { return lodex::impl::write_all(lodex::impl::system_io(), fd, text); }

// A failed write replaces the status given, so a run whose answer succeeded still ends with 1 when
// its text did not get out whole.
int write_output(const std::string& text, int status) {
  if (!write_text(1, text)) {
    fprintf(stderr, "Failed to write standard output: %s\n", strerror(errno));
    return 1;
  }
  return status;
}

// What a command works with: the question and how it is to be answered.
struct Invocation {
  // The three references are to locals of main, so an Invocation is good only while main is still
  // running the command.
  const Settings& settings;
  const Question& question;
  const lodex::inspect::ClientSetup& setup;
  bool target_yields_to_environment;  // the program's name chose the target
  // Stays "dot" for the commands other than graph, which do not read it.
  std::string graph_format;           // dot or json
  lodex::inspect::GraphView view;
  lodex::inspect::EdgeLabels labels;
  lodex::inspect::SbomFormat sbom_format;
};

// Has the shape the JSON writers want for their output callback. The first parameter is the
// caller's context, for which the commands pass null, as the descriptor is fixed.
bool to_stdout(void*, std::string_view text) { return write_text(1, text); }

// Reads errno, so it has to be called directly after the writer reports failure, before another
// call can change the value.
int stdout_failed() {
  fprintf(stderr, "Failed to write standard output: %s\n", strerror(errno));
  return 1;
}

// The client that answers; none (the message printed) when it refuses the
// definitions.
std::optional<lodex::Client> client_of(const Invocation& run) {
  // The problem text is printed just as client_for gives it, with no program name or newline
  // added, unlike the other messages here.
  std::string problem;
  std::optional<lodex::Client> client = lodex::inspect::client_for(run.setup, problem);
  if (!client) {
    fputs(problem.c_str(), stderr);
    return client;
  }
  // Done before the client is handed out, so that the setting is in place for the first question a
  // command asks.
  lodex::impl::set_target_yields_to_environment(client->get(), run.target_yields_to_environment);
  return client;
}

lodex::Answer answer_of(lodex::Client& client, const Invocation& run) {
  return client.answer(run.question.modules, run.settings.static_libs ? LODEX_OPTION_STATIC : 0);
}

int json_command(const Invocation& run) {
  std::optional<lodex::Client> client = client_of(run);
  if (!client) return 1;
  const lodex::Answer answer = answer_of(*client, run);
  // An answer that failed is still written as a document, and its status is then returned. Only a
  // failed write leads to stdout_failed, and part of the document may already have been printed by
  // then.
  return lodex::inspect::write_answer_json(run.question, answer, to_stdout, nullptr) ? answer.status()
                                                                                      : stdout_failed();
}

int inputs_command(const Invocation& run) {
  std::optional<lodex::Client> client = client_of(run);
  if (!client) return 1;
  const lodex::Answer answer = answer_of(*client, run);
  // The messages of a failed answer go to standard error, as lodex prints
  // them; the inputs are what the failure depended on.
  if (!answer.err().empty()) fwrite(answer.err().data(), 1, answer.err().size(), stderr);
  // From here the text goes either to standard output or to the depfile. main has already refused
  // --paths with --depfile, so the paths flag matters only in this branch.
  if (!run.settings.depfile) {
    std::string text;
    if (run.settings.paths)
      for (const std::string& path : lodex::inspect::watched_paths(answer)) text.append(path).append("\n");
    else
      text = lodex::inspect::input_lines(answer);
    return write_output(text, answer.status());
  }
  // The rule is composed in memory first. If depfile cannot express the target or a path, the
  // command ends before the file on disk is touched.
  std::string text, problem;
  if (!lodex::inspect::depfile(run.settings.target, lodex::inspect::watched_paths(answer), text, problem)) {
    fprintf(stderr, "lodex-inspect: %s\n", problem.c_str());
    return 1;
  }
  if (!lodex::inspect::replace_file(run.settings.depfile, text, problem)) {
    fprintf(stderr, "lodex-inspect: cannot write '%s': %s\n", run.settings.depfile, problem.c_str());
    return 1;
  }
  // The depfile has been written even if the answer failed, because a failure also depends on the
  // inputs listed. The answer's own status still reaches the caller.
  return answer.status();
}

// Goes through explain with the client setup instead of client_of, so a refusal of the definitions
// has to be recognised from what explain gives back.
int why_command(const Invocation& run) {
  std::string problem;
  const std::vector<lodex::inspect::ModuleExplanation> explanations =
      lodex::inspect::explain(run.question.modules, run.settings.static_libs, run.setup, &problem);
  // Both conditions are needed: an empty result counts as a failure only when a problem is told
  // with it, and a problem told alongside explanations does not stop them from being printed.
  if (explanations.empty() && !problem.empty()) {
    fputs(problem.c_str(), stderr);
    return 1;
  }
  // Folds the modules' statuses into one: with 0, 1 and 0 the result is 1. All explanations are
  // still printed, as the loop only computes the exit status.
  int status = 0;
  for (const lodex::inspect::ModuleExplanation& facts : explanations)
    if (facts.status != 0) status = 1;
  if (run.settings.json)
    return lodex::inspect::write_why_json(run.question, status, explanations, to_stdout, nullptr) ? status
                                                                                                  : stdout_failed();
  // NO_COLOR counts only when it has a value: NO_COLOR=1 turns colour off, while NO_COLOR set to
  // nothing leaves it on for a terminal. Output to a pipe or file has no colour either way.
  const char* no_color = getenv("NO_COLOR");
  const bool colour = isatty(1) && !(no_color && *no_color);
  return write_output(lodex::inspect::why_text(explanations, colour), status);
}

int graph_command(const Invocation& run) {
  std::optional<lodex::Client> client = client_of(run);
  if (!client) return 1;
  // The C interface is used here, unlike in json and inputs, because answer_model_of takes the raw
  // lodex_output, from which the graph is built.
  lodex_output* raw = nullptr;
  // The result has two meanings: with an output it is the answer's exit status, and without one it
  // is an error code such as LODEX_ERROR_NOMEM. The output must therefore be tested before the
  // status is used as an exit status.
  const int status = lodex_query_answer(client->get(), run.question.modules.c_str(),
                                        run.settings.static_libs ? LODEX_OPTION_STATIC : 0, &raw);
  // Takes ownership before the first return that follows. A null pointer is fine, since unique_ptr
  // does not call its deleter for one.
  const std::unique_ptr<lodex_output, decltype(&lodex_output_free)> output(raw, &lodex_output_free);
  if (!output) {
    fputs(status == LODEX_ERROR_NOMEM ? "Out of memory\n" : "lodex-inspect: the question could not be answered\n",
          stderr);
    return 1;
  }
  // The messages of a failed answer go to standard error, as lodex prints
  // them; the graph shows what failed.
  size_t length = 0;
  // The length comes back separately and fwrite uses it, so nothing here depends on a terminating
  // null.
  const char* messages = lodex_output_stderr(output.get(), &length);
  if (length != 0) fwrite(messages, 1, length, stderr);
  // The depth and reduce settings are applied here, before the format is chosen, so DOT and JSON
  // show the same reduced graph. The output stays alive until the function returns, so the model
  // can be read throughout.
  const lodex::inspect::Graph graph =
      lodex::inspect::view_of(lodex::inspect::graph_of(lodex::impl::answer_model_of(output.get())), run.view);
  if (run.graph_format == "json")
    return lodex::inspect::write_graph_json(run.question, status, graph, to_stdout, nullptr, run.view)
               ? status
               : stdout_failed();
  return write_output(lodex::inspect::graph_dot(graph, run.settings.static_libs, run.labels), status);
}

int sbom_command(const Invocation& run) {
  std::optional<lodex::Client> client = client_of(run);
  if (!client) return 1;
  return lodex::inspect::run_sbom(*client, run.question, run.sbom_format);
}

// The answer cache of the lodex program: "stats" tells what it holds,
// "clear" removes every record.
int cache_command(const Invocation& run) {
  // For this command the modules string holds the action instead of packages. main lets exactly
  // one argument through, so it is that argument unchanged.
  const std::string& action = run.question.modules;
  if (action != "stats" && action != "clear") return usage_error("cache takes stats or clear, not '" + action + "'");
  // An empty value counts as unset, the same test the lodex front end makes before it looks for a
  // record.
  const char* path = getenv("LODEX_CACHE_DIR");
  if (path == nullptr || *path == '\0') {
    fputs("lodex-inspect: LODEX_CACHE_DIR is not set\n", stderr);
    return 1;
  }
  const lodex::impl::CacheDir dir = lodex::impl::CacheDir::open(path, false);
  if (!dir.usable()) {
    fprintf(stderr, "lodex-inspect: LODEX_CACHE_DIR '%s' is not used: %s\n", path, dir.refusal().c_str());
    return 1;
  }
  if (action == "clear") {
    if (dir.clear()) return 0;
    fprintf(stderr, "lodex-inspect: some records in '%s' could not be removed\n", dir.path().c_str());
    return 1;
  }
  // The error field is an errno value, with 0 for success, and it is checked first so that counts
  // from a listing that failed are not printed as if complete.
  const lodex::impl::CacheDir::Stats stats = dir.stats();
  if (stats.error != 0) {
    fprintf(stderr, "lodex-inspect: the records in '%s' cannot be listed: %s\n", dir.path().c_str(),
            strerror(stats.error));
    return 1;
  }
  return write_output("directory: " + dir.path() + "\nrecords: " + std::to_string(stats.records) +
                          "\nbytes: " + std::to_string(stats.bytes) + "\nlimit: " +
                          std::to_string(lodex::impl::cache_max_bytes(getenv("LODEX_CACHE_MAX"))) + "\n",
                      0);
}

// The commands, in the order --help lists them. The help text's lines after
// the first are indented under the first.
struct Command {
  const char* name;
  const char* help;
  int (*run)(const Invocation&);
};

// Both the help text and the dispatch in main read this table, so a new row gives a command its
// help and its entry point. main's option checks compare command names on their own, and its "no
// command given" message spells out the list, so those need changing by hand.
constexpr Command kCommands[] = {
    {"json", "the answer of lodex --cflags --libs MODULES as one JSON document\n(schema lodex-answer/1)",
     json_command},
    {"inputs",
     "what the answer depends on, one per line; with --paths the files\n"
     "and directories to watch; with --depfile a Make-style depfile",
     inputs_command},
    {"why",
     "why the answer for each module is what it is: the search path,\n"
     "the file chosen and those it shadows, the chain of requirements\n"
     "down to a failure, near names of one not found (--json: as JSON,\n"
     "schema lodex-why/1)",
     why_command},
    {"graph", "the requirement graph of the answer in Graphviz's DOT language\n(--format=json: schema lodex-graph/1)",
     graph_command},
    {"sbom",
     "the software bill of materials of the answer: its packages with\n"
     "their licences and origin, requirements and library files\n"
     "(--format=cyclonedx-1.6, the default, spdx-2.3 or spdx-3.0)",
     sbom_command},
    {"cache",
     "the answer cache of lodex (LODEX_CACHE_DIR): 'cache stats' tells\n"
     "its records and bytes, 'cache clear' removes every record",
     cache_command},
};

// --help's summary: the commands, a name and its help to a row.
std::string commands_summary() {
  // With two leading blanks, help text starts at column 12: "inputs" is padded from 6 to 10
  // characters. The max leaves at least one blank after a name of ten characters or more.
  constexpr size_t kNameWidth = 10;
  std::string summary = "Commands:";
  for (const Command& command : kCommands) {
    std::string name = command.name;
    name.resize(std::max(kNameWidth, name.size() + 1), ' ');
    summary.append("\n  ").append(name);
    // Copied character by character so that each newline inside the help can be followed by 12
    // blanks, lining the next line up with the first.
    for (const char* help = command.help; *help; ++help) {
      summary.push_back(*help);
      if (*help == '\n') summary.append(2 + kNameWidth, ' ');
    }
  }
  return summary;
}

// The pointer leads into the constant table, so it stays valid for the whole run and nobody frees
// it. Null means there is no such command; the match is exact, with no abbreviations.
const Command* command_named(std::string_view name) {
  for (const Command& command : kCommands)
    if (name == command.name) return &command;
  return nullptr;
}

}  // namespace

// The try covers the whole body, so an allocation failure in any command ends up in the handler at
// the end. The locals are destroyed before the handler runs, so it cannot use them.
int main(int argc, char** argv) try {
  // TRIPLET-lodex-inspect answers for that target, as TRIPLET-lodex does.
  const std::optional<std::string> program_target = lodex::impl::target_of_program_run(argc, argv, "lodex-inspect");
  // Declared before the entries and the context because both work with its addresses. Locals are
  // destroyed in reverse order, so it also outlives them.
  Settings settings;
  const GOptionEntry entries[] = {
      {"static", 0, 0, G_OPTION_ARG_NONE, &settings.static_libs, "the answer for static linking", nullptr},
      {"define-variable", 0, 0, G_OPTION_ARG_FILENAME_ARRAY, &settings.definitions,
       "set variable NAME to VALUE, as lodex does", "NAME=VALUE"},
      {"paths", 0, 0, G_OPTION_ARG_NONE, &settings.paths, "inputs: the files and directories to watch", nullptr},
      {"depfile", 0, 0, G_OPTION_ARG_FILENAME, &settings.depfile, "inputs: write a Make-style depfile", "FILE"},
      {"target", 0, 0, G_OPTION_ARG_FILENAME, &settings.target, "inputs: the target the depfile names", "NAME"},
      {"json", 0, 0, G_OPTION_ARG_NONE, &settings.json, "why: the facts as JSON", nullptr},
      {"format", 0, 0, G_OPTION_ARG_STRING, &settings.format,
       "graph: dot (the default) or json; sbom: cyclonedx-1.6 (the default), spdx-2.3 or spdx-3.0", "FORMAT"},
      {"depth", 0, 0, G_OPTION_ARG_STRING, &settings.depth, "graph: only the packages within N requirements",
       "N"},
      {"reduce", 0, 0, G_OPTION_ARG_NONE, &settings.reduce, "graph: leave out the edges that longer paths imply",
       nullptr},
      {"labels", 0, 0, G_OPTION_ARG_STRING, &settings.labels,
       "graph: the constraints drawn: all (the default), none or differing", "WHICH"},
      {"version", 0, 0, G_OPTION_ARG_NONE, &settings.version, "output version of lodex-inspect", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  std::unique_ptr<GOptionContext, decltype(&g_option_context_free)> context(
      g_option_context_new("COMMAND MODULES..."), &g_option_context_free);
  const std::string summary = commands_summary();
  g_option_context_set_summary(context.get(), summary.c_str());
  g_option_context_add_main_entries(context.get(), entries, nullptr);
  GError* error = nullptr;
  // Parsing takes the options it knows out of argv and lowers argc, so options may stand before or
  // after the command. What remains is the program name, the command and its arguments. For
  // --help, GLib prints the text and exits from inside this call.
  if (!g_option_context_parse(context.get(), &argc, &argv, &error)) {
    // Copied into a string first, since clearing the error frees its message.
    const std::string message = error ? error->message : "bad command line";
    g_clear_error(&error);
    return usage_error(message);
  }
  // Comes before the check for a command, so that --version works alone.
  if (settings.version) return write_output(std::string(LODEX_VERSION) + "\n", 0);
  if (argc < 2) return usage_error("no command given (json, inputs, why, graph, sbom or cache)");
  const std::string command = argv[1];
  const Command* chosen = command_named(command);
  if (!chosen) return usage_error("unknown command '" + command + "'");
  if (command == "cache") {
    // The cache's actions take no question: no option of one goes with them.
    if (settings.static_libs || settings.definitions || settings.paths || settings.depfile || settings.target ||
        settings.json || settings.format || settings.depth || settings.reduce || settings.labels)
      return usage_error("cache takes no options");
    // The count includes the program name, so "lodex-inspect cache stats" gives 3. cache_command
    // relies on this to read the joined arguments as a single action.
    if (argc != 3) return usage_error("cache takes one of stats or clear");
  }
  // Tests whether the option was given, not whether it has a value. An empty --depfile= gets past
  // the pairing checks and is refused by the later test for empty values.
  const bool depfile = settings.depfile != nullptr;
  if (command != "inputs" && (settings.paths || depfile || settings.target))
    return usage_error("--paths, --depfile and --target are options of the inputs command");
  // Refuses either option without the other, so inputs_command can use the target without testing
  // it once it has seen a depfile.
  if (depfile != (settings.target != nullptr)) return usage_error("--depfile and --target go together");
  if (depfile && settings.paths) return usage_error("--paths and --depfile do not go together");
  if (depfile && (!*settings.depfile || !*settings.target))
    return usage_error(*settings.depfile ? "--target needs a name" : "--depfile needs a file name");
  if (command != "why" && settings.json) return usage_error("--json is an option of the why command");
  if (command != "graph" && command != "sbom" && settings.format)
    return usage_error("--format is an option of the graph and sbom commands");
  // The default, which parse_sbom_format replaces when --format names a format it knows.
  lodex::inspect::SbomFormat sbom_format = lodex::inspect::SbomFormat::cyclonedx_1_6;
  if (command == "sbom" && settings.format && !lodex::inspect::parse_sbom_format(settings.format, sbom_format))
    return usage_error("unknown sbom format '" + std::string(settings.format) + "'");
  const std::string format = settings.format && command == "graph" ? settings.format : "dot";
  if (format != "dot" && format != "json") return usage_error("unknown graph format '" + format + "'");
  lodex::inspect::GraphView view;
  lodex::inspect::EdgeLabels labels = lodex::inspect::EdgeLabels::all;
  if (command != "graph" && (settings.depth || settings.reduce || settings.labels))
    return usage_error("--depth, --reduce and --labels are options of the graph command");
  if (settings.depth) {
    const std::string depth = settings.depth;
    // Allowing digits only keeps out "-1", which stoul would accept and wrap to a huge value, and
    // leading blanks, which it would skip. At most nine digits means at most 999999999, which fits
    // a 32-bit unsigned long, so stoul cannot throw here.
    if (depth.empty() || depth.size() > 9 || depth.find_first_not_of("0123456789") != std::string::npos)
      return usage_error("--depth takes a number of requirement steps, not '" + depth + "'");
    view.depth = std::stoul(depth);
  }
  view.reduce = settings.reduce;
  if (settings.labels) {
    const std::string which = settings.labels;
    // Comes before the value is looked at, so even --labels=all is refused with JSON.
    if (format == "json") return usage_error("--labels is an option of the DOT format (the JSON has every constraint)");
    if (which == "none")
      labels = lodex::inspect::EdgeLabels::none;
    else if (which == "differing")
      labels = lodex::inspect::EdgeLabels::differing;
    else if (which != "all")
      return usage_error("unknown --labels '" + which + "' (all, none or differing)");
  }

  Question question;
  // Joins the arguments with single blanks, so "foo", ">=" and "1.2" become "foo >= 1.2" and a
  // version constraint may be given as separate arguments. Nothing is put in front while the
  // string is still empty.
  for (int i = 2; i < argc; ++i) question.modules.append(question.modules.empty() ? "" : " ").append(argv[i]);
  question.static_libs = settings.static_libs;
  // Blanks and commas only separate names, so an argument of just "," names no package. With no
  // arguments after the command the string is empty, and the search finds nothing there too.
  if (question.modules.find_first_not_of(" \t\n\v\f\r,") == std::string::npos)
    return usage_error("no packages named");

  lodex::inspect::ClientSetup setup;
  setup.target = program_target;
  // A reference, so the loop below adds straight to the setup the client is made from.
  std::vector<std::pair<std::string, std::string>>& definitions = setup.definitions;
  // The array GLib builds ends with a null pointer, and is itself null when the option was not
  // given, hence both tests.
  for (gchar** definition = settings.definitions; definition && *definition; ++definition) {
    std::string_view name, value;
    if (!lodex::impl::parse_variable_definition(*definition, name, value))
      return usage_error("--define-variable argument does not have a value for the variable");
    for (const auto& defined : definitions)
      if (defined.first == name) {
        // Giving a name twice is refused even when both values are equal. It ends with 1 and its
        // own message, not with the usage status and the hint about --help.
        fprintf(stderr, "Variable '%s' defined twice globally\n", defined.first.c_str());
        return 1;
      }
    definitions.emplace_back(name, value);
  }
  // Set only after the loop, when the list is complete. The setup carries the definitions to the
  // client, and the question carries them to the writers that describe what was asked.
  question.definitions = definitions;
  // The values are matched to the members by position, so a change in the order of Invocation's
  // members has to be made here too.
  const Invocation run{settings, question, setup, program_target.has_value(), format, view, labels, sbom_format};
  return chosen->run(run);
} catch (const std::bad_alloc&) {
  // Running out of memory ends the command as it ends lodex.
  const ssize_t ignored = write(2, "Out of memory\n", 14);
  (void)ignored;
  return 1;
}
