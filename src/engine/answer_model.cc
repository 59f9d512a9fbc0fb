#include "engine/answer_model.h"

#include <unordered_set>

#include "base/text.h"
#include "engine/engine.h"
#include "engine/library_files.h"

namespace lodex::impl {

namespace {

std::optional<std::string> text_of(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

// Every package of the question's closure, private requirements included:
// the requested ones in the order asked, each followed by what it requires,
// depth first, each package once.
std::vector<const Package*> closure_of(const std::vector<QuestionItem>& question) {
  std::vector<const Package*> order;
  std::unordered_set<const Package*> seen;
  std::vector<std::pair<const Package*, size_t>> path;
  for (const QuestionItem& item : question) {
    if (item.package == nullptr || !seen.insert(item.package).second) continue;
    order.push_back(item.package);
    path.push_back({item.package, 0});
    while (!path.empty()) {
      auto& [package, next] = path.back();
      const RequirementList requirements = package->requires_private_pkgs();
      if (next == requirements.size()) {
        path.pop_back();
        continue;
      }
      const Package* required = requirements[next++];
      if (!seen.insert(required).second) continue;
      order.push_back(required);
      path.push_back({required, 0});
    }
  }
  return order;
}

AnswerModel::PackageEntry entry_of(const Package& package) {
  AnswerModel::PackageEntry entry;
  const PackageFile& file = *package.file;
  entry.key = package.key;
  entry.name = text_of(file.name);
  entry.version = text_of(file.version);
  entry.description = text_of(file.description);
  entry.url = text_of(file.url);
  entry.file = text_of(package.path);
  entry.uninstalled = package.uninstalled;
  for (const Variable& variable : file.variables()) entry.variables.emplace_back(variable.name, variable.value);
  return entry;
}

void add_requirements(AnswerModel& model, const Package& package) {
  const PackageFile& file = *package.file;
  auto add = [&](Span<const VersionRequirement> specs, Package* const* met, uint32_t count, bool is_private) {
    for (size_t i = 0; i < specs.size() && i < count; ++i)
      model.requires.push_back({std::string(package.key), met[i]->key, specs[i].name, is_private,
                                specs[i].comparison, text_of(specs[i].version)});
  };
  add(file.requires_specs(), package.public_pkgs, package.public_count, false);
  add(file.requires_private_specs(), package.private_pkgs, package.private_count, true);
  for (const VersionRequirement& conflict : file.conflict_specs())
    model.conflicts.push_back({package.key, conflict.name, conflict.comparison, text_of(conflict.version)});
}

// The library file of each -l flag, from the -L directories of the answer in
// order and then the system library directories (under the sysroot, if
// any); the directories looked in are inputs of the answer.
void resolve_libraries(Engine& engine, AnswerModel& model, bool static_libs) {
  std::vector<std::string> dirs;
  for (const AnswerModel::FlagItem& flag : model.flags)
    if (flag.kind == LIBS_L && flag.words.size() == 1 && flag.words[0].size() > 2) dirs.push_back(flag.words[0].substr(2));
  for (const std::string& dir : engine.system_dirs().library)
    if (!dir.empty()) dirs.push_back(engine.lxsysrootdir ? *engine.lxsysrootdir + dir : dir);

  std::vector<AnswerModel::InputDirectory> consulted(dirs.size());
  std::vector<std::unordered_set<std::string>> probed(dirs.size());
  for (AnswerModel::FlagItem& flag : model.flags) {
    if (flag.kind != LIBS_l || flag.words.size() != 1) continue;
    flag.file = find_library_file(engine.io, std::string_view(flag.words[0]).substr(2), dirs, static_libs,
                                  [&](size_t dir, const std::string& name) {
                                    if (probed[dir].insert(name).second) consulted[dir].probes.push_back(name);
                                  });
  }
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (consulted[i].probes.empty()) continue;
    consulted[i].path = dirs[i];
    consulted[i].role = AnswerModel::InputDirectory::Role::library;
    struct stat info;
    consulted[i].exists = stat_path(engine.io, dirs[i].c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    model.input_directories.push_back(std::move(consulted[i]));
  }
}

}  // namespace

std::vector<std::string> flag_words(const Flag& flag, const std::optional<std::string>& sysroot) {
  std::vector<std::string> words(1);
  const char* arg = flag.arg;
  if (sysroot && (flag.type == LIBS_L || flag.type == CFLAGS_I)) {
    words[0].append(arg, 2).append(*sysroot);
    arg += 2;
  }
  for (const char* c = arg; *c; ++c) {
    if (*c == '\\' && c[1] != '\0') {
      words.back() += *++c;
    } else if (*c == ' ') {
      words.emplace_back();  // the blank a two-word flag is joined with
    } else {
      words.back() += *c;
    }
  }
  return words;
}

AnswerModel make_answer_model(Engine& engine, const std::vector<QuestionItem>& question,
                              const std::vector<FlagOf>& flags, bool static_libs) {
  AnswerModel model;
  std::unordered_set<const Package*> requested;
  for (const QuestionItem& item : question) {
    if (item.package) requested.insert(item.package);
    model.requires.push_back({std::nullopt, item.package ? item.package->key : "", item.name, false,
                              item.comparison, item.version});
  }
  for (const Package* package : closure_of(question)) {
    model.packages.push_back(entry_of(*package));
    model.packages.back().requested = requested.count(package) > 0;
    add_requirements(model, *package);
  }

  for (const FlagOf& item : flags) {
    AnswerModel::FlagItem flag;
    flag.kind = item.flag->type;
    append_flag_text(engine, *item.flag, flag.text);
    flag.words = flag_words(*item.flag, engine.lxsysrootdir);
    flag.package = item.package->key;
    model.flags.push_back(std::move(flag));
  }

  add_search_inputs(engine, model);
  resolve_libraries(engine, model, static_libs);
  return model;
}

void add_search_inputs(const Engine& engine, AnswerModel& model) {
  const PackageSet* set = engine.current_packages();
  if (set == nullptr) return;
  for (const InputLog::File& file : set->inputs.files)
    model.input_files.push_back({file.path, file.stamp.size, file.stamp.mtime_ns, file.stamp.error == 0});
  for (const InputLog::Directory& dir : set->inputs.dirs) {
    if (!dir.consulted) continue;
    model.input_directories.push_back(
        {dir.path, AnswerModel::InputDirectory::Role::search, dir.opened, dir.listed, dir.probes});
  }
}

}  // namespace lodex::impl
