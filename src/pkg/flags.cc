// Assembling the flags text over the requested packages and everything they
// require.
#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "main/diagnostics.h"
#include "main/options.h"
#include "pkg/pkg.h"

namespace {

using PackageList = std::deque<Package*>;
using FlagList = std::vector<const Flag*>;

void spew_package_list(const char* label, const PackageList& list) {
  debug_spew(" %s:", label);
  for (const Package* package : list) debug_spew(" %s", package->key.c_str());
  debug_spew("\n");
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
    kept.push_front(package);
  }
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

FlagList fill_list(const std::vector<Package*>& packages, uint8_t mask, bool sort,
                   bool include_private) {
  PackageList closure;
  for (auto it = packages.rbegin(); it != packages.rend(); ++it)
    recursive_fill_list(*it, include_private, closure);
  spew_package_list(" pre-remove", closure);
  package_list_strip_duplicates(closure);
  spew_package_list("post-remove", closure);
  if (sort) {
    spew_package_list("original", closure);
    packages_sort_by_path_position(closure);
    spew_package_list("  sorted", closure);
  }
  return merge_flag_lists(closure, mask);
}

std::string get_multi_merged(const std::vector<Package*>& packages, uint8_t mask, bool sort,
                             bool include_private) {
  FlagList flags = fill_list(packages, mask, sort, include_private);
  flag_list_strip_duplicates(flags);
  return flag_list_to_string(flags);
}

}  // namespace

std::string packages_get_flags(const std::vector<Package*>& packages, uint8_t types) {
  const bool private_libs = !ignore_private_libs;
  std::string text;
  if (types & CFLAGS_OTHER) {
    std::string section = get_multi_merged(packages, CFLAGS_OTHER, false, true);
    debug_spew("adding CFLAGS_OTHER string \"%s\"\n", section.c_str());
    text += section;
  }
  if (types & CFLAGS_I) {
    std::string section = get_multi_merged(packages, CFLAGS_I, true, true);
    debug_spew("adding CFLAGS_I string \"%s\"\n", section.c_str());
    text += section;
  }
  if (types & LIBS_L) {
    std::string section = get_multi_merged(packages, LIBS_L, true, private_libs);
    debug_spew("adding LIBS_L string \"%s\"\n", section.c_str());
    text += section;
  }
  if (types & (LIBS_OTHER | LIBS_l)) {
    std::string section =
        get_multi_merged(packages, types & (LIBS_OTHER | LIBS_l), false, private_libs);
    debug_spew("adding LIBS_OTHER | LIBS_l string \"%s\"\n", section.c_str());
    text += section;
  }
  debug_spew("returning flags string \"%s\"\n", text.c_str());
  return text;
}
