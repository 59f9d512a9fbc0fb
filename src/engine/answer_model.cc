#include "engine/answer_model.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "base/io.h"
#include "base/lexical_path.h"
#include "base/name_index.h"
#include "base/text.h"
#include "engine/dir_listing.h"
#include "engine/engine.h"
#include "engine/library_files.h"
#include "engine/separate_arguments.h"
#include "engine/variables.h"

namespace lodex::impl {

namespace {

// Every package of the question's closure, private requirements included:
// the requested ones in the order asked, each followed by what it requires,
// depth first, each package once; and the place of each in that order.
struct Closure {
  std::vector<const Package*> order;
  std::unordered_map<const Package*, size_t> place;
};
Closure closure_of(const std::vector<QuestionItem>& question) {
  Closure closure;
  std::vector<const Package*>& order = closure.order;
  auto seen = [&closure](const Package* package) {
    return !closure.place.emplace(package, closure.order.size()).second;
  };
  std::vector<std::pair<const Package*, size_t>> path;
  for (const QuestionItem& item : question) {
    if (item.package == nullptr || seen(item.package)) continue;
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
      if (seen(required)) continue;
      order.push_back(required);
      path.push_back({required, 0});
    }
  }
  return closure;
}

// The key a package has in the model: lodex's, less the '/' that a file
// asked for by its path ("./latin.lx", "/x/latin.lx") has in front (as
// --print-provides shows it), unless another package of the closure has
// that key.
std::string_view model_key(const Package& package, const std::unordered_set<std::string_view>& keys) {
  std::string_view key = package.key;
  if (key.empty() || key[0] != '/') return key;
  const size_t name = key.find_first_not_of('/');
  if (name == std::string_view::npos || keys.count(key.substr(name))) return key;
  return key.substr(name);
}

AnswerModel::PackageEntry entry_of(const Engine& engine, AnswerModel& model, const Package& package,
                                   std::string_view key) {
  AnswerModel::PackageEntry entry;
  const PackageFile& file = *package.file;
  entry.key = model.keep(key);
  entry.name = model.keep(file.name);
  entry.version = model.keep(file.version);
  entry.description = model.keep(file.description);
  entry.url = model.keep(file.url);
  entry.license = model.keep(file.license);
  entry.license_file = model.keep(file.license_file);
  entry.copyright = model.keep(file.copyright);
  entry.source = model.keep(file.source);
  entry.supplier = model.keep(file.supplier);
  entry.file = model.keep(package.path);
  entry.uninstalled = package.uninstalled;
  const Span<const Variable> variables = file.variables();
  auto* kept = model.make_array<std::pair<AnswerModel::Text, AnswerModel::Text>>(variables.size());
  // A global of the same name is what the answer used (lodex --variable
  // says so too).
  for (size_t i = 0; i < variables.size(); ++i) {
    const std::string_view global = engine.globals.value(variables[i].name_view());
    kept[i] = {model.keep(variables[i].name_view()),
               global.data() ? model.keep(global) : model.keep(variables[i].value_view())};
  }
  entry.variables = {kept, variables.size()};
  return entry;
}

// The package's requirement edges and conflicts; key is the model's copy of
// its key, key_of(package) that of another's.
template <typename KeyOf>
void add_requirements(AnswerModel& model, const Package& package, AnswerModel::Text key, KeyOf key_of) {
  const PackageFile& file = *package.file;
  auto add = [&](Span<const VersionRequirement> specs, Package* const* met, uint32_t count, bool is_private) {
    for (size_t i = 0; i < specs.size() && i < count; ++i)
      model.requires.push_back({key, key_of(met[i]), model.keep(specs[i].name), is_private, specs[i].comparison,
                                model.keep(specs[i].version)});
  };
  add(file.requires_specs(), package.public_pkgs, package.public_count, false);
  add(file.requires_private_specs(), package.private_pkgs, package.private_count, true);
  for (const VersionRequirement& conflict : file.conflict_specs())
    model.conflicts.push_back({key, model.keep(conflict.name), conflict.comparison, model.keep(conflict.version)});
}

// The library file of each -l flag, from the -L directories of the answer in
// order, then the system library directories the linker does not search of
// itself and the linker's own directories (under the sysroot, if any); the
// directories looked in are inputs of the answer. Each directory is looked
// in once, by the plain form of its path.
void resolve_libraries(Engine& engine, AnswerModel& model, bool static_libs,
                       const std::vector<std::string>& linker_dirs) {
  if (std::none_of(model.flags.begin(), model.flags.end(),
                   [](const AnswerModel::FlagItem& flag) { return flag.kind == FLAG_LIB && flag.words.size() == 1; }))
    return;
  std::vector<std::string> dirs;
  auto add = [&](std::string_view dir) {
    std::string normal = is_lexically_normal(dir) ? std::string(dir) : lexically_normal_path(dir);
    if (std::find(dirs.begin(), dirs.end(), normal) == dirs.end()) dirs.push_back(std::move(normal));
  };
  for (const AnswerModel::FlagItem& flag : model.flags)
    if (flag.kind == FLAG_LIB_DIR && flag.words.size() == 1 && flag.words[0][0] && flag.words[0][1] && flag.words[0][2])
      add(flag.words[0] + 2);
  // Those before are the answer's own.
  const size_t own_dirs = dirs.size();
  const std::string sysroot = engine.sysroot ? *engine.sysroot : std::string();
  for (const std::string& dir : engine.system_dirs().library)
    if (!dir.empty() && std::find(linker_dirs.begin(), linker_dirs.end(), lexically_normal_path(dir)) == linker_dirs.end())
      add(sysroot + dir);
  for (const std::string& dir : linker_dirs) add(sysroot + dir);

  // Each directory looked at once: whether it is there, and whether it is
  // one met before under another name.
  std::vector<bool> exists(dirs.size()), searchable(dirs.size());
  std::vector<std::pair<dev_t, ino_t>> identities;
  for (size_t i = 0; i < dirs.size(); ++i) {
    struct stat info;
    exists[i] = stat_path(engine.io, dirs[i].c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!exists[i]) continue;
    const std::pair<dev_t, ino_t> identity(info.st_dev, info.st_ino);
    searchable[i] = std::find(identities.begin(), identities.end(), identity) == identities.end();
    identities.push_back(identity);
  }

  // Names are asked of each directory held open (its path is not walked
  // again for each), or by their paths where it could not be opened.
  struct OpenDirs {
    const Io& io;
    std::vector<int> fds;
    ~OpenDirs() {
      for (int fd : fds)
        if (fd >= 0) close_fd(io, fd);
    }
  } open_dirs{engine.io, std::vector<int>(dirs.size(), -1)};
  // A directory asked for many names is read once, as the package search
  // reads one: its entries then answer (a link, or an entry of no known
  // type, still by a stat), and any of them may matter.
  std::vector<uint32_t> probes_left(dirs.size(), 0);
  std::vector<std::unique_ptr<DirListing>> listings(dirs.size());
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (!searchable[i]) continue;
    open_dirs.fds[i] = engine.io.open(dirs[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    struct stat info;
    probes_left[i] = open_dirs.fds[i] >= 0 && engine.io.fstat(open_dirs.fds[i], &info) == 0
                         ? probes_before_listing(info.st_size)
                         : UINT32_MAX;
  }
  std::vector<AnswerModel::InputDirectory> consulted(dirs.size());
  auto read_listing = [&](size_t dir) {
    DIR* handle = engine.io.opendir(dirs[dir].c_str());
    if (handle == nullptr) return;
    auto listing = std::make_unique<DirListing>();
    for (;;) {
      errno = 0;
      const dirent* entry = engine.io.readdir(handle);
      if (entry == nullptr) {
        if (errno == EINTR) continue;
        break;
      }
      listing->add(entry->d_name, entry->d_type);
    }
    const bool complete = errno == 0;
    engine.io.closedir(handle);
    if (!complete) return;  // asked name by name, as before
    listing->finish();
    listings[dir] = std::move(listing);
    consulted[dir].listed = true;
  };
  auto is_file = [&](size_t dir, const std::string& name) {
    if (!listings[dir] && probes_left[dir] != UINT32_MAX && probes_left[dir]-- == 0) read_listing(dir);
    if (listings[dir]) {
      const int type = listings[dir]->type_of(name);
      if (type < 0) return false;
      if (type == DT_REG) return true;
    }
    struct stat info;
    const int asked = open_dirs.fds[dir] >= 0 ? stat_in_dir(engine.io, {open_dirs.fds[dir], dirs[dir], name.c_str()}, &info)
                                              : stat_path(engine.io, (dirs[dir] + "/" + name).c_str(), &info);
    return asked == 0 && S_ISREG(info.st_mode);
  };

  // The names looked for in each directory: positions in its probes.
  std::vector<NameIndex> probed(dirs.size());
  for (AnswerModel::FlagItem& flag : model.flags) {
    if (flag.kind != FLAG_LIB || flag.words.size() != 1) continue;
    size_t found_in = 0;
    flag.file = model.keep(find_library_file(std::string_view(flag.words[0]).substr(2), dirs, searchable, static_libs,
                                             is_file,
                                             [&](size_t dir, const std::string& name, bool found) {
                                               if (found) found_in = dir;
                                               std::vector<AnswerModel::Text>& probes = consulted[dir].probes;
                                               if (!probed[dir].insert_new(name, static_cast<uint32_t>(probes.size()),
                                                                           [&probes](uint32_t i) {
                                                                             return std::string_view(probes[i]);
                                                                           }))
                                                 return;
                                               probes.push_back(model.keep(name));
                                               consulted[dir].found.push_back(found ? InputLog::Found::file
                                                                                    : InputLog::Found::nothing);
                                             }));
    flag.file_in_system_dir = flag.file && found_in >= own_dirs;
  }
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (consulted[i].probes.empty()) continue;
    consulted[i].path = model.keep(dirs[i]);
    consulted[i].role = AnswerModel::InputDirectory::Role::library;
    consulted[i].exists = exists[i];
    model.input_directories.push_back(std::move(consulted[i]));
  }
}

// An option that takes the next word as its argument (-isystem DIR,
// -Xlinker ARG) and the flag printed after it become one flag of both
// words, when that flag is one word of the same kind of flags (compiler or
// linker). The texts stay as printed, joined by the blank lodex prints
// between them; the package is the option's. (A field joins -idirafter and
// -framework with their argument itself: such a flag arrives as two words.)
void group_separate_arguments(AnswerModel& model) {
  std::vector<AnswerModel::FlagItem>& flags = model.flags;
  size_t kept = 0;
  for (size_t i = 0; i < flags.size(); ++i) {
    AnswerModel::FlagItem& flag = flags[i];
    if (i + 1 < flags.size() && flag.words.size() == 1 && takes_separate_argument(flag.words[0])) {
      const AnswerModel::FlagItem& next = flags[i + 1];
      const bool same_family = ((flag.kind & FLAGS_CFLAGS) != 0) == ((next.kind & FLAGS_CFLAGS) != 0);
      if (same_family && next.words.size() == 1) {
        auto* words = model.make_array<AnswerModel::Text>(2);
        words[0] = flag.words[0];
        words[1] = next.words[0];
        flag.words = {words, 2};
        flag.text = model.keep(std::string(flag.text) + " " + next.text);
        flags[kept++] = flag;
        i++;
        continue;
      }
    }
    flags[kept++] = flag;
  }
  flags.resize(kept);
}

}  // namespace

std::vector<std::string> flag_words(const Flag& flag, const std::optional<std::string>& sysroot) {
  std::vector<std::string> words(1);
  const char* arg = flag.arg;
  if (sysroot && takes_sysroot(flag)) {
    words[0].append(arg, 2).append(*sysroot);
    arg += 2;
  }
  // Runs without an escape or a blank are copied whole.
  for (const char* c = arg; *c;) {
    const size_t run = strcspn(c, "\\ ");
    words.back().append(c, run);
    c += run;
    if (*c == '\\') {
      if (c[1] == '\0') {
        words.back() += '\\';
        break;
      }
      words.back() += c[1];
      c += 2;
    } else if (*c == ' ') {
      words.emplace_back();  // the blank a two-word flag is joined with
      c++;
    }
  }
  return words;
}

AnswerModel make_answer_model(Engine& engine, const std::vector<QuestionItem>& question,
                              const std::vector<FlagOf>& flags, bool static_libs,
                              const std::vector<std::string>& linker_dirs) {
  AnswerModel model;
  const Closure found = closure_of(question);
  const std::vector<const Package*>& closure = found.order;
  model.packages.reserve(closure.size());
  // (Only a file asked for by its path has a key with a '/'.)
  std::unordered_set<std::string_view> keys;
  if (std::any_of(closure.begin(), closure.end(), [](const Package* package) { return package->key[0] == '/'; }))
    for (const Package* package : closure) keys.insert(package->key);
  for (const Package* package : closure) model.packages.push_back(entry_of(engine, model, *package, model_key(*package, keys)));
  for (const QuestionItem& item : question)
    if (item.package) model.packages[found.place.at(item.package)].requested = true;
  // The model's copy of a package's key.
  auto key_of = [&](const Package* package) { return model.packages[found.place.at(package)].key; };
  // The lists made at their size: grown step by step they would touch
  // about twice the memory, and a short run pays for every page.
  size_t edges = question.size();
  for (const Package* package : closure) edges += package->public_count + package->private_count;
  model.requires.reserve(edges);
  model.flags.reserve(flags.size());
  for (const QuestionItem& item : question)
    model.requires.push_back({nullptr, item.package ? key_of(item.package) : "", model.keep(item.name), false,
                              item.comparison, model.keep(item.version)});
  for (size_t i = 0; i < closure.size(); ++i) add_requirements(model, *closure[i], model.packages[i].key, key_of);

  std::string text;
  for (const FlagOf& item : flags) {
    AnswerModel::FlagItem flag;
    flag.kind = item.flag->type;
    text.clear();
    append_flag_text(engine, *item.flag, text);
    flag.text = model.keep(text);
    const std::vector<std::string> words = flag_words(*item.flag, engine.sysroot);
    auto* kept = model.make_array<AnswerModel::Text>(words.size());
    for (size_t i = 0; i < words.size(); ++i) kept[i] = model.keep(words[i]);
    flag.words = {kept, words.size()};
    flag.package = key_of(item.package);
    model.flags.push_back(std::move(flag));
  }
  group_separate_arguments(model);
  add_search_inputs(engine, model);
  resolve_libraries(engine, model, static_libs, linker_dirs);
  return model;
}

AnswerModel::Text AnswerModel::keep(std::string_view text) { return texts_->store(text); }

namespace {

// The model's copy of the path in plain form; changed: whether it was not.
AnswerModel::Text keep_plain(AnswerModel& model, std::string_view path, bool& changed) {
  if (is_lexically_normal(path)) return model.keep(path);
  changed = true;
  return model.keep(lexically_normal_path(path));
}

}  // namespace

void add_search_inputs(const Engine& engine, AnswerModel& model) {
  const PackageSet* set = engine.current_packages();
  if (set == nullptr) return;
  // The log has each path once; a path put in plain form may be another's.
  model.input_files.reserve(set->inputs.files.size());
  bool changed = false;
  for (const InputLog::File& file : set->inputs.files)
    model.input_files.push_back({keep_plain(model, file.path, changed), file.stamp.size, file.stamp.mtime_ns,
                                 file.stamp.error == 0, file.stamp.dev, file.stamp.ino, file.stamp.ctime_ns});
  if (changed) {
    std::unordered_set<std::string_view> seen;
    model.input_files.erase(std::remove_if(model.input_files.begin(), model.input_files.end(),
                                           [&seen](const AnswerModel::InputFile& file) {
                                             return !seen.insert(file.path).second;
                                           }),
                            model.input_files.end());
  }
  // A directory the search path names twice (as "/a/" and "/a") is one
  // input: what either search looked for in it. (Search paths are short.)
  const size_t first = model.input_directories.size();
  for (size_t i = 0; i < set->inputs.dirs.size(); ++i) {
    const InputLog::Directory& dir = set->inputs.dirs[i];
    if (!dir.consulted) continue;
    bool ignored = false;
    const AnswerModel::Text path = keep_plain(model, dir.path, ignored);
    const auto known = std::find_if(model.input_directories.begin() + first, model.input_directories.end(),
                                    [path](const AnswerModel::InputDirectory& input) {
                                      return std::string_view(input.path) == path;
                                    });
    if (known != model.input_directories.end()) {
      known->listed = known->listed || dir.listed;
      for (const InputLog::Probe& probe : dir.probes) {
        if (std::any_of(known->probes.begin(), known->probes.end(),
                        [&probe](AnswerModel::Text name) { return probe.name == name; }))
          continue;
        known->probes.push_back(model.keep(probe.name));
        known->found.push_back(probe.found);
      }
      continue;
    }
    AnswerModel::InputDirectory input;
    input.path = path;
    input.exists = dir.opened;
    input.listed = dir.listed;
    input.search_index = static_cast<int>(i);
    input.probes.reserve(dir.probes.size());
    input.found.reserve(dir.probes.size());
    for (const InputLog::Probe& probe : dir.probes) {
      input.probes.push_back(model.keep(probe.name));
      input.found.push_back(probe.found);
    }
    model.input_directories.push_back(std::move(input));
  }
}

}  // namespace lodex::impl
