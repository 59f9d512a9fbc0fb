// Assembling the flags text over the requested packages and everything they
// require.
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "main/diagnostics.h"
#include "main/options.h"
#include "pkg/pkg.h"

namespace {

using PackageList = std::vector<Package*>;
using FlagList = std::vector<const Flag*>;

// One debug line: the label, then the key of each package.
void spew_package_list(const char* label, const PackageList& list) {
  if (!want_debug_spew) return;
  std::string line = std::string(" ") + label + ":";
  for (const Package* package : list) line += " " + package->key;
  debug_spew("%s\n", line.c_str());
}

// Keeps the last occurrence of every key.
void package_list_strip_duplicates(PackageList& list) {
  std::unordered_set<std::string_view> seen;
  PackageList kept;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    Package* package = *it;
    if (!seen.insert(package->key).second) {
      debug_spew("Removing duplicate package %s\n", package->key.c_str());
      continue;
    }
    kept.push_back(package);
  }
  std::reverse(kept.begin(), kept.end());
  list.swap(kept);
}

void packages_sort_by_path_position(PackageList& list) {
  std::stable_sort(list.begin(), list.end(), [](const Package* a, const Package* b) {
    return a->path_position < b->path_position;  // pathposcmp
  });
}

FlagList merge_flag_lists(const PackageList& packages, uint8_t mask) {
  FlagList merged;
  for (const Package* package : packages) {
    const std::vector<Flag>& flags = (mask & LIBS_ANY) ? package->libs : package->cflags;
    for (const Flag& flag : flags)
      if (flag.type & mask) merged.push_back(&flag);
  }
  return merged;
}

// Removes a flag equal to the one kept just before it; only neighbours count.
void flag_list_strip_duplicates(FlagList& flags) {
  FlagList kept;
  kept.reserve(flags.size());
  for (const Flag* flag : flags) {
    if (!kept.empty() && kept.back()->type == flag->type && kept.back()->arg == flag->arg) {
      debug_spew(" removing duplicate \"%s\"\n", flag->arg.c_str());
      continue;
    }
    kept.push_back(flag);
  }
  flags.swap(kept);
}

std::string flag_list_to_string(const FlagList& flags) {
  std::string text;
  for (const Flag* flag : flags) {
    if (lxsysrootdir && (flag->type == LIBS_L || flag->type == CFLAGS_I)) {
      text.append(flag->arg, 0, 2);
      text += *lxsysrootdir;
      text.append(flag->arg, 2, std::string::npos);
    } else {
      text += flag->arg;
    }
    text += ' ';
  }
  return text;
}

// The closures the sections of one flags text are built from. Without a
// trace, each of the two kinds (with and without private requirements) is
// made once and shared by the sections that use it.
class Closures {
 public:
  explicit Closures(const std::vector<Package*>& packages) : packages_(packages) {}

  // The closure of the requested packages, repeats removed.
  PackageList get(bool include_private) {
    if (want_debug_spew) {
      // The trace shows the literal walk, every path of it.
      std::deque<Package*> walks;
      for (auto it = packages_.rbegin(); it != packages_.rend(); ++it)
        recursive_fill_list(*it, include_private, walks);
      PackageList closure(walks.begin(), walks.end());
      spew_package_list(" pre-remove", closure);
      package_list_strip_duplicates(closure);
      return closure;
    }
    std::optional<PackageList>& cached = cache_[include_private];
    if (!cached) cached = requirement_closure(packages_, include_private);
    return *cached;
  }

 private:
  const std::vector<Package*>& packages_;
  std::optional<PackageList> cache_[2];
};

FlagList fill_list(Closures& closures, uint8_t mask, bool sort, bool include_private) {
  PackageList closure = closures.get(include_private);
  spew_package_list("post-remove", closure);
  if (sort) {
    spew_package_list("original", closure);
    packages_sort_by_path_position(closure);
    spew_package_list("  sorted", closure);
  }
  return merge_flag_lists(closure, mask);
}

std::string get_multi_merged(Closures& closures, uint8_t mask, bool sort, bool include_private) {
  FlagList flags = fill_list(closures, mask, sort, include_private);
  flag_list_strip_duplicates(flags);
  return flag_list_to_string(flags);
}

}  // namespace

std::string packages_get_flags(const std::vector<Package*>& packages, uint8_t types) {
  const bool private_libs = !ignore_private_libs;
  Closures closures(packages);
  std::string text;
  if (types & CFLAGS_OTHER) {
    std::string section = get_multi_merged(closures, CFLAGS_OTHER, false, true);
    debug_spew("adding CFLAGS_OTHER string \"%s\"\n", section.c_str());
    text += section;
  }
  if (types & CFLAGS_I) {
    std::string section = get_multi_merged(closures, CFLAGS_I, true, true);
    debug_spew("adding CFLAGS_I string \"%s\"\n", section.c_str());
    text += section;
  }
  if (types & LIBS_L) {
    std::string section = get_multi_merged(closures, LIBS_L, true, private_libs);
    debug_spew("adding LIBS_L string \"%s\"\n", section.c_str());
    text += section;
  }
  if (types & (LIBS_OTHER | LIBS_l)) {
    std::string section =
        get_multi_merged(closures, types & (LIBS_OTHER | LIBS_l), false, private_libs);
    debug_spew("adding LIBS_OTHER | LIBS_l string \"%s\"\n", section.c_str());
    text += section;
  }
  debug_spew("returning flags string \"%s\"\n", text.c_str());
  return text;
}
