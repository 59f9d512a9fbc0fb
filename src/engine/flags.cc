#include "engine/flags.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <cstring>
#include <unordered_set>

#include "base/text.h"
#include "engine/engine.h"
#include "engine/walk.h"

namespace lodex::impl {

namespace {

using PackageList = std::vector<Package*>;
using FlagList = std::vector<FlagOf>;

constexpr size_t kRememberedQuestions = 256;

// One debug line: the label, then the key of each package.
void spew_package_list(Engine& engine, const char* label, const PackageList& list) {
  if (!engine.diagnostics.want_debug_spew) return;
  std::string line = std::string(" ") + label + ":";
  for (const Package* package : list) line.append(" ").append(package->key);
  engine.diagnostics.debug_spew("%s\n", line.c_str());
}

// Keeps the last occurrence of every key.
void package_list_strip_duplicates(Engine& engine, PackageList& list) {
  std::unordered_set<std::string_view> seen;
  PackageList kept;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    Package* package = *it;
    if (!seen.insert(package->key).second) {
      engine.diagnostics.debug_spew("Removing duplicate package %s\n", package->key);
      continue;
    }
    kept.push_back(package);
  }
  std::reverse(kept.begin(), kept.end());
  list.swap(kept);
}

void packages_sort_by_path_position(PackageList& list) {
  std::stable_sort(list.begin(), list.end(), [](const Package* a, const Package* b) {
    return a->path_position < b->path_position;
  });
}

FlagList merge_flag_lists(const PackageList& packages, uint8_t mask) {
  // Counted first: a list grown by doubling would hold up to twice its
  // flags, and three times while it moves.
  size_t count = 0;
  for (const Package* package : packages)
    for (const Flag& flag : (mask & FLAGS_LIBS) ? package->libs() : package->cflags())
      if (flag.type & mask) count++;
  FlagList merged;
  merged.reserve(count);
  for (const Package* package : packages) {
    const Span<const Flag>& flags = (mask & FLAGS_LIBS) ? package->libs() : package->cflags();
    for (const Flag& flag : flags)
      if (flag.type & mask) merged.push_back({&flag, package});
  }
  return merged;
}

// Removes a flag equal to the one kept just before it; only neighbours count.
void flag_list_strip_duplicates(Engine& engine, FlagList& flags) {
  // The kept ones are gathered at the front of the list itself.
  size_t kept = 0;
  for (const FlagOf& item : flags) {
    const Flag* flag = item.flag;
    if (kept > 0 && flags[kept - 1].flag->type == flag->type && same_text(flags[kept - 1].flag->text(), flag->text())) {
      engine.diagnostics.debug_spew(" removing duplicate \"%s\"\n", flag->arg);
      continue;
    }
    flags[kept++] = item;
  }
  flags.resize(kept);
}

void flag_list_to_string(const Engine& engine, const FlagList& flags, std::string& text) {
  // Grown once: the texts of long walks run to megabytes.
  size_t size = text.size();
  const size_t sysroot = engine.sysroot ? engine.sysroot->size() : 0;
  for (const FlagOf& item : flags) size += text_room(*item.flag, sysroot);
  text.reserve(size);
  for (const FlagOf& item : flags) {
    append_flag_text(engine, *item.flag, text);
    text += ' ';
  }
}

// The closures the sections of one flags text are built from. Without a
// trace, each of the two kinds (with and without private requirements) is
// made once and shared by the sections that use it.
class Closures {
 public:
  Closures(Engine& engine, const std::vector<Package*>& packages)
      : engine_(engine), packages_(packages) {}

  // The closure of the requested packages, repeats removed; valid until
  // the next call.
  const PackageList& get(bool include_private) {
    if (engine_.diagnostics.want_debug_spew) {
      // The trace shows the literal walk, every path of it.
      std::deque<Package*> walks;
      for (auto it = packages_.rbegin(); it != packages_.rend(); ++it)
        prepend_literal_walk(engine_, *it, include_private, walks);
      traced_.assign(walks.begin(), walks.end());
      spew_package_list(engine_, " pre-remove", traced_);
      package_list_strip_duplicates(engine_, traced_);
      return traced_;
    }
    std::optional<PackageList>& cached = cache_[include_private];
    if (!cached) cached = requirement_closure(engine_, packages_, include_private);
    return *cached;
  }

 private:
  Engine& engine_;
  const std::vector<Package*>& packages_;
  std::optional<PackageList> cache_[2];
  PackageList traced_;
};

FlagList closure_flag_list(Engine& engine, Closures& closures, uint8_t mask, bool sort, bool include_private) {
  const PackageList& closure = closures.get(include_private);
  spew_package_list(engine, "post-remove", closure);
  if (!sort) return merge_flag_lists(closure, mask);
  PackageList sorted = closure;
  spew_package_list(engine, "original", sorted);
  packages_sort_by_path_position(sorted);
  spew_package_list(engine, "  sorted", sorted);
  return merge_flag_lists(sorted, mask);
}

// What the flags text can hold at most: every flag of the types over the
// closure (the widest of those the sections use), repeats included.
size_t text_bound(const Engine& engine, const PackageList& closure, uint8_t types) {
  const size_t sysroot = engine.sysroot ? engine.sysroot->size() : 0;
  size_t size = 0;
  auto add = [&](const Span<const Flag>& flags) {
    for (const Flag& flag : flags)
      if (flag.type & types) size += text_room(flag, sysroot);
  };
  for (const Package* package : closure) {
    if (types & FLAGS_LIBS) add(package->libs());
    if (types & FLAGS_CFLAGS) add(package->cflags());
  }
  return size;
}

void append_merged_flags(Engine& engine, Closures& closures, uint8_t mask, bool sort,
                      bool include_private, const char* label, std::string& text,
                      std::vector<FlagOf>* all_flags) {
  FlagList flags = closure_flag_list(engine, closures, mask, sort, include_private);
  flag_list_strip_duplicates(engine, flags);
  const size_t start = text.size();
  flag_list_to_string(engine, flags, text);
  if (engine.diagnostics.want_debug_spew)
    engine.diagnostics.debug_spew("adding %s string \"%s\"\n", label, text.c_str() + start);
  if (all_flags) all_flags->insert(all_flags->end(), flags.begin(), flags.end());
}

}  // namespace

void append_flag_text(const Engine& engine, const Flag& flag, std::string& text) {
  // The sysroot goes after the "-I" or "-L" of a directory flag.
  if (engine.sysroot && takes_sysroot(flag)) {
    text.append(flag.arg, 2);
    text += *engine.sysroot;
    text.append(flag.arg + 2, flag.length - 2);
  } else {
    text.append(flag.arg, flag.length);
  }
}

std::string packages_get_flags(Engine& engine, const std::vector<Package*>& packages,
                               uint8_t types, std::vector<FlagOf>* flags) {
  const bool private_libs = !engine.switches.ignore_private_libs;
  // A set used again answers a question it answered before from memory; a
  // run that traces its work does it all again.
  const bool remember = !engine.diagnostics.want_debug_spew && engine.store() != nullptr;
  std::string key;
  if (remember) {
    key.push_back(static_cast<char>(types));
    key.push_back(private_libs ? 'p' : '-');
    key.append(reinterpret_cast<const char*>(packages.data()), packages.size() * sizeof(Package*));
    PackageSet& set = engine.packages();
    auto known = set.assembled_flags.find(key);
    if (known != set.assembled_flags.end()) {
      if (flags) *flags = known->second.flags;
      return known->second.text;
    }
  }
  std::vector<FlagOf> all_flags;
  if (remember && !flags) flags = &all_flags;

  Closures closures(engine, packages);
  std::string text;
  // The text grows once (a trace walks the closures as it shows them).
  if (!engine.diagnostics.want_debug_spew)
    text.reserve(text_bound(engine, closures.get((types & FLAGS_CFLAGS) || private_libs), types));
  if (types & FLAG_CFLAGS_OTHER)
    append_merged_flags(engine, closures, FLAG_CFLAGS_OTHER, false, true, "CFLAGS_OTHER", text, flags);
  if (types & FLAG_INCLUDE_DIR)
    append_merged_flags(engine, closures, FLAG_INCLUDE_DIR, true, true, "CFLAGS_I", text, flags);
  if (types & FLAG_LIB_DIR)
    append_merged_flags(engine, closures, FLAG_LIB_DIR, true, private_libs, "LIBS_L", text, flags);
  if (types & (FLAG_LIBS_OTHER | FLAG_LIB))
    append_merged_flags(engine, closures, types & (FLAG_LIBS_OTHER | FLAG_LIB), false, private_libs,
                     "LIBS_OTHER | LIBS_l", text, flags);
  engine.diagnostics.debug_spew("returning flags string \"%s\"\n", text.c_str());
  if (remember) {
    PackageSet& set = engine.packages();
    if (set.assembled_flags.size() >= kRememberedQuestions) set.assembled_flags.clear();
    set.assembled_flags.emplace(std::move(key), PackageSet::AssembledFlags{text, *flags});
  }
  return text;
}

}  // namespace lodex::impl
