#include "tools/inspect/explanation.h"

#include <dirent.h>
#include <lodex/lodex.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>

#include "api/model_access.h"
#include "base/diagnostics.h"
#include "base/io.h"
#include "base/output.h"
#include "base/text.h"
#include "client/environment.h"
#include "reader/file_names.h"
#include "reader/file_reader.h"
#include "reader/line_reader.h"
#include "reader/module_list.h"
#include "tools/inspect/near_names.h"
#include "tools/inspect/package_lines.h"

namespace lodex::inspect {

namespace {

using lodex::impl::AnswerModel;
using lodex::impl::Failure;
using lodex::impl::InputLog;

struct OutputFree {
  void operator()(lodex_output* output) const { lodex_output_free(output); }
};

const char* field_of(const Failure::Requirement& requirement) {
  return requirement.is_private ? "Requires.private" : "Requires";
}

// What a search directory is, for lodex.
DirectoryFact::State directory_state(const lodex::impl::Io& io, const std::string& path) {
  DIR* dir = io.opendir(path.c_str());
  if (dir == nullptr) {
    if (errno == ENOTDIR) return DirectoryFact::State::not_a_directory;
    return errno == EACCES || errno == EPERM ? DirectoryFact::State::unreadable : DirectoryFact::State::missing;
  }
  // The first entry but . and .. tells: a large directory is not read whole.
  bool empty = true;
  while (const dirent* entry = io.readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  io.closedir(dir);
  return empty ? DirectoryFact::State::empty : DirectoryFact::State::searched;
}

// Every package name the search path has, for names near one not found.
std::vector<std::string> names_in_search_path(const lodex::impl::Io& io, const AnswerModel& model) {
  std::vector<std::string> names;
  for (const AnswerModel::SearchDirectory& dir : model.search_path) {
    DIR* handle = io.opendir(dir.path);
    if (!handle) continue;
    while (const dirent* entry = io.readdir(handle)) {
      const std::string_view file = entry->d_name;
      if (lodex::impl::ends_in_dotlx(file)) names.emplace_back(file.substr(0, file.size() - 3));
    }
    io.closedir(handle);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// What the search path's directories hold, looked at once for all the
// modules explained (every run of a client searches the same path, and
// reading a large directory again for each module is what would cost).
class SearchPathLooks {
 public:
  explicit SearchPathLooks(const lodex::impl::Io& io) : io_(io) {}
  const lodex::impl::Io& io() const { return io_; }
  // Every package name the search path has.
  const std::vector<std::string>& names(const AnswerModel& model) {
    std::vector<std::string> path;
    for (const AnswerModel::SearchDirectory& dir : model.search_path) path.emplace_back(dir.path);
    if (!names_ || path != path_) {
      names_ = names_in_search_path(io_, model);
      path_ = std::move(path);
    }
    return *names_;
  }
  DirectoryFact::State state(const std::string& dir) {
    const auto [slot, added] = states_.try_emplace(dir, DirectoryFact::State::searched);
    if (added) slot->second = directory_state(io_, dir);
    return slot->second;
  }

 private:
  const lodex::impl::Io& io_;
  std::vector<std::string> path_;
  std::optional<std::vector<std::string>> names_;
  std::unordered_map<std::string, DirectoryFact::State> states_;
};

InputLog::Found found_now(const lodex::impl::Io& io, const std::string& path) {
  struct stat info;
  if (io.stat(path.c_str(), &info) == 0) return S_ISREG(info.st_mode) ? InputLog::Found::file : InputLog::Found::other;
  return errno == EACCES || errno == EPERM ? InputLog::Found::unreachable : InputLog::Found::nothing;
}

// What the run found for the names it looked for in each search directory,
// indexed once for all the modules explained from one answer (the last look
// at a name counts, in the last record of the directory).
class SearchProbes {
 public:
  explicit SearchProbes(const AnswerModel& model) {
    std::unordered_map<int, const AnswerModel::InputDirectory*> last;
    for (const AnswerModel::InputDirectory& input : model.input_directories)
      if (input.search_index >= 0) last[input.search_index] = &input;
    for (const auto& [index, input] : last) {
      auto& names = found_[index];
      for (size_t k = 0; k < input->probes.size(); ++k) names[std::string_view(input->probes[k])] = input->found[k];
    }
  }
  // Whether the run consulted the directory at that place of the search path.
  bool consulted(int index) const { return found_.count(index) != 0; }
  // What the run found for the name there; none when it did not look.
  std::optional<InputLog::Found> found(int index, std::string_view name) const {
    const auto dir = found_.find(index);
    if (dir == found_.end()) return std::nullopt;
    const auto entry = dir->second.find(name);
    return entry == dir->second.end() ? std::nullopt : std::optional<InputLog::Found>(entry->second);
  }

 private:
  std::unordered_map<int, std::unordered_map<std::string_view, InputLog::Found>> found_;
};

// The packages asked for and the requirement edges of each package, by key,
// indexed once for all the modules explained from one answer.
class AnswerIndex {
 public:
  explicit AnswerIndex(const AnswerModel& model) {
    for (const AnswerModel::PackageEntry& package : model.packages) {
      if (!package.requested) continue;
      if (!first_) first_ = &package;
      requested_.emplace(std::string_view(package.key), &package);
    }
    for (const AnswerModel::Requirement& edge : model.requires)
      if (edge.from) edges_[std::string_view(edge.from)].push_back(&edge);
  }
  // The package asked for with that key (empty: the first one asked for),
  // or none.
  const AnswerModel::PackageEntry* requested(std::string_view key) const {
    if (key.empty()) return first_;
    const auto found = requested_.find(key);
    return found == requested_.end() ? nullptr : found->second;
  }
  // The edges from the package of that key, in the model's order.
  const std::vector<const AnswerModel::Requirement*>& edges_from(std::string_view key) const {
    const auto found = edges_.find(key);
    return found == edges_.end() ? none_ : found->second;
  }

 private:
  const AnswerModel::PackageEntry* first_ = nullptr;
  std::unordered_map<std::string_view, const AnswerModel::PackageEntry*> requested_;
  std::unordered_map<std::string_view, std::vector<const AnswerModel::Requirement*>> edges_;
  std::vector<const AnswerModel::Requirement*> none_;
};

// The search path, each directory with what it holds for the name: as the
// answer saw it where it looked, as it is now in the directories after.
std::vector<DirectoryFact> search_facts(const lodex::impl::Environment& environment, const std::string& name,
                                        const AnswerModel& model, const std::string& chosen,
                                        const std::optional<std::string>* taken, PackageLines& files,
                                        const SearchProbes& probes, SearchPathLooks& looks) {
  std::vector<DirectoryFact> facts;
  for (const AnswerModel::SearchDirectory& dir : model.search_path) {
    DirectoryFact fact;
    fact.path = dir.path;
    fact.source = dir.source ? dir.source : "";
    facts.push_back(std::move(fact));
  }
  std::vector<std::string> names = {name + ".lx"};
  if (!lodex::impl::name_ends_in_uninstalled(name) && !environment.disable_uninstalled)
    names.insert(names.begin(), name + "-uninstalled.lx");
  bool seen_chosen = false;
  for (size_t i = 0; i < facts.size(); ++i) {
    DirectoryFact& fact = facts[i];
    fact.state = looks.state(fact.path);
    const int index = static_cast<int>(i);
    fact.consulted = probes.consulted(index);
    if (fact.state != DirectoryFact::State::searched) continue;
    for (const std::string& entry_name : names) {
      EntryFact entry;
      entry.name = entry_name;
      entry.path = fact.path + (fact.path.empty() || fact.path.back() != '/' ? "/" : "") + entry_name;
      // What the run found where it looked; what is there now elsewhere.
      const std::optional<InputLog::Found> seen = probes.found(index, entry_name);
      entry.found = seen ? *seen : found_now(looks.io(), entry.path);
      if (entry.found == InputLog::Found::nothing) continue;
      if (entry.found == InputLog::Found::file) {
        entry.chosen = !seen_chosen && entry.path == chosen;
        if (entry.chosen && taken) {
          // The file the answer took, as the run read it.
          entry.readable = true;
          entry.version = *taken;
        } else {
          const PackageLines::Reading& reading = files.reading(entry.path);
          entry.readable = reading.opened;
          entry.version = reading.version;
          entry.refused = reading.refused;
          entry.problem = reading.problem;
          entry.line = reading.line;
        }
        entry.shadowed = seen_chosen && entry_name == names.back();
        if (entry.chosen) seen_chosen = true;
      }
      fact.entries.push_back(std::move(entry));
    }
  }
  return facts;
}


// The module as asked, from one item of the module list.
ModuleExplanation asked_of(std::string_view text, lodex::impl::ParsedItem& parsed) {
  ModuleExplanation facts;
  parsed = lodex::impl::parse_module_item(text);
  const lodex::impl::ModuleItem& item = parsed.item;
  facts.malformed = parsed.problem != lodex::impl::ParsedItem::Problem::none;
  if (facts.malformed) {
    const size_t start = text.find_first_not_of(" \t\n\v\f\r,");
    facts.asked = std::string(start == std::string_view::npos ? std::string_view() : text.substr(start));
  } else {
    facts.asked = std::string(item.name);
    if (item.comparison != lodex::impl::Comparison::any)
      facts.asked +=
          std::string(" ") + lodex::impl::comparison_to_str(item.comparison) + " " + std::string(item.version);
  }
  return facts;
}

// What explains the answer of the model for the item: key is the package
// the answer took for it, when the model answers more than the item alone
// (empty: the model's one requested package).
void describe(ModuleExplanation& facts, const lodex::impl::ModuleItem& item,
              const lodex::impl::Environment& environment, const AnswerModel& model, std::string_view key,
              PackageLines& files, const SearchProbes& probes, const AnswerIndex& index, SearchPathLooks& looks) {
  if (model.target) facts.target = model.target;
  if (model.target_profile) facts.target_profile = model.target_profile;
  facts.failure = model.failure;
  const Failure& failure = facts.failure;
  if (facts.malformed) return;

  // The chain, each step with the line that writes its requirement, as the
  // run read the file (none is read again for it).
  facts.chain.reserve(failure.chain.size());
  for (const Failure::Step& step : failure.chain) {
    StepFact fact{step.package, step.version, step.file, 0, "", step.requirement};
    if (step.requirement) {
      fact.field = field_of(*step.requirement);
      fact.line = static_cast<int>(step.requirement_line);
    }
    facts.chain.push_back(std::move(fact));
  }
  if (failure.kind == Failure::Kind::conflict && !facts.chain.empty()) {
    StepFact& declaring = facts.chain.back();
    declaring.field = "Conflicts";
    declaring.line = static_cast<int>(failure.chain.back().conflicts_line);
  }

  std::string chosen;
  switch (failure.kind) {
    case Failure::Kind::none:
      facts.subject = std::string(item.name);
      if (const AnswerModel::PackageEntry* package = index.requested(key)) {
        facts.found_file = package->file ? package->file : "";
        if (package->version) facts.found_version = std::string(package->version);
        for (const AnswerModel::Requirement* edge : index.edges_from(std::string_view(package->key)))
          facts.requires.push_back({edge->to, edge->comparison,
                                    edge->version ? std::optional<std::string>(edge->version) : std::nullopt,
                                    edge->is_private});
      }
      chosen = facts.found_file;
      break;
    case Failure::Kind::version:
    case Failure::Kind::requirement_version:
      facts.subject = failure.requirement.name;
      chosen = facts.found_file = failure.file;
      facts.found_version = failure.found_version;
      break;
    case Failure::Kind::conflict:
      facts.subject = failure.package;
      chosen = facts.found_file = failure.file;
      facts.found_version = failure.member_version;
      break;
    case Failure::Kind::not_found:
    case Failure::Kind::requirement_not_found:
      facts.subject = failure.requirement.name;
      facts.near = near_names(facts.subject, looks.names(model));
      break;
    case Failure::Kind::missing_field:
      facts.subject = failure.package;
      chosen = facts.found_file = failure.file;
      break;
    case Failure::Kind::refused_file:
      facts.subject = !facts.chain.empty() && facts.chain.back().requirement ? facts.chain.back().requirement->name
                                                                              : std::string(item.name);
      chosen = facts.found_file = failure.file;
      break;
  }
  facts.search = search_facts(environment, lodex::impl::path_marks_uninstalled(facts.subject + ".lx")
                                  ? facts.subject.substr(0, facts.subject.size() - 12)
                                  : facts.subject,
                              model, chosen, failure.kind == Failure::Kind::none ? &facts.found_version : nullptr, files,
                              probes, looks);
}

// The answer for the one item, and what explains it.
ModuleExplanation explain_one(lodex_client* client, const lodex::impl::Environment& environment,
                              std::string_view text, bool static_libs, SearchPathLooks& looks) {
  lodex::impl::ParsedItem parsed;
  ModuleExplanation facts = asked_of(text, parsed);
  lodex_output* raw = nullptr;
  facts.status = lodex_query_answer(client, facts.asked.c_str(), static_libs ? LODEX_OPTION_STATIC : 0, &raw);
  const std::unique_ptr<lodex_output, OutputFree> output(raw);
  if (!output) {
    facts.status = 1;
    facts.messages = "lodex-inspect: the question could not be answered\n";
    return facts;
  }
  size_t length = 0;
  const char* messages = lodex_output_stderr(output.get(), &length);
  facts.messages.assign(messages, length);
  const AnswerModel& model = lodex::impl::answer_model_of(output.get());
  PackageLines files(model, looks.io());
  const SearchProbes probes(model);
  const AnswerIndex index(model);
  describe(facts, parsed.item, environment, model, {}, files, probes, index, looks);
  return facts;
}

// Every module explained from one answer to all of them, when that answer
// succeeds quietly: then each module alone succeeds too, and takes the
// package the question's edge for it names. Nothing (an empty list) when
// the answer fails or says something, when an item cannot be read or is a
// file's path, or when the edges do not match the items one to one: each
// module is then asked alone.
std::vector<ModuleExplanation> explain_together(lodex_client* client, const lodex::impl::Environment& environment,
                                                const std::vector<std::string_view>& texts, bool static_libs,
                                                SearchPathLooks& looks) {
  std::vector<ModuleExplanation> explanations;
  std::vector<lodex::impl::ParsedItem> items(texts.size());
  std::string all;
  for (size_t i = 0; i < texts.size(); ++i) {
    explanations.push_back(asked_of(texts[i], items[i]));
    if (explanations.back().malformed || lodex::impl::ends_in_dotlx(items[i].item.name) ||
        items[i].item.name.find('/') != std::string_view::npos)
      return {};
    all += (all.empty() ? "" : ", ") + explanations.back().asked;
  }
  lodex_output* raw = nullptr;
  const int status = lodex_query_answer(client, all.c_str(), static_libs ? LODEX_OPTION_STATIC : 0, &raw);
  const std::unique_ptr<lodex_output, OutputFree> output(raw);
  if (!output || status != 0) return {};
  size_t messages = 0;
  lodex_output_stderr(output.get(), &messages);
  if (messages != 0) return {};
  const AnswerModel& model = lodex::impl::answer_model_of(output.get());
  std::vector<std::string_view> keys;
  for (const AnswerModel::Requirement& edge : model.requires)
    if (!edge.from) keys.emplace_back(edge.to ? edge.to : "");
  if (keys.size() != texts.size()) return {};
  for (size_t i = 0; i < texts.size(); ++i)
    if (keys[i].empty()) return {};
  PackageLines files(model, looks.io());
  const SearchProbes probes(model);
  const AnswerIndex index(model);
  for (size_t i = 0; i < texts.size(); ++i)
    describe(explanations[i], items[i].item, environment, model, keys[i], files, probes, index, looks);
  return explanations;
}

}  // namespace

std::optional<lodex::Client> client_for(const ClientSetup& setup, std::string& problem) {
  lodex::Client client = setup.environment ? lodex::Client(*setup.environment) : lodex::Client();
  client.set_reuse(false);
  if (setup.io) lodex::impl::set_client_io(client.get(), *setup.io);
  if (setup.target) client.set_target(*setup.target);
  for (const auto& [name, value] : setup.definitions) {
    const int status = lodex_client_define_variable(client.get(), name.c_str(), value.c_str());
    if (status == LODEX_ERROR_NOMEM) throw std::bad_alloc();
    if (status != 0) {
      problem = "Variable '" + name + "' defined twice globally\n";
      return std::nullopt;
    }
  }
  return client;
}

std::vector<ModuleExplanation> explain(const std::string& modules, bool static_libs, const ClientSetup& setup,
                                       std::string* problem) {
  std::vector<const char*> entries;
  if (setup.environment) {
    for (const std::string& entry : *setup.environment) entries.push_back(entry.c_str());
    entries.push_back(nullptr);
  }
  const lodex::impl::Environment variables = setup.environment
                                                 ? lodex::impl::Environment::from_entries(entries.data())
                                                 : lodex::impl::Environment::from_process();
  std::string refused;
  std::optional<lodex::Client> made = client_for(setup, refused);
  if (!made) {
    if (problem) *problem = refused;
    return {};
  }
  lodex::Client& client = *made;
  std::vector<ModuleExplanation> explanations;
  SearchPathLooks looks(setup.io ? *setup.io : lodex::impl::system_io());
  const std::vector<std::string_view> texts = lodex::impl::split_module_list(modules);
  if (texts.size() > 1) {
    explanations = explain_together(client.get(), variables, texts, static_libs, looks);
    if (!explanations.empty()) return explanations;
  }
  for (std::string_view text : texts) explanations.push_back(explain_one(client.get(), variables, text, static_libs, looks));
  return explanations;
}

}  // namespace lodex::inspect
