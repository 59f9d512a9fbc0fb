#include <algorithm>
#include <string_view>

#include "engine/walk.h"

#include "base/name_index.h"
#include "engine/engine.h"

namespace lodex::impl {

namespace {

RequirementList requirements_of(const Package* package, bool include_private) {
  return include_private ? package->requires_private_pkgs() : package->requires_pkgs();
}

}  // namespace

void prepend_literal_walk(Engine& engine, Package* package, bool include_private,
                         std::deque<Package*>& list) {
  auto skip = [&engine](const Package* p) {
    engine.diagnostics.debug_spew("Package %s already in requires chain, skipping\n", p->key);
  };
  if (package->in_requires_chain) {
    skip(package);
    return;
  }

  // Each level visits its requirements from the last to the first and puts
  // itself in front of the list once they are done, which leaves the list in
  // pre-order. The path is kept on an explicit stack, so any depth is fine.
  struct Level {
    Package* package;
    size_t remaining;  // requirements not yet visited, counted from the end
  };
  std::vector<Level> path;
  auto enter = [&](Package* p) {
    p->in_requires_chain = true;
    path.push_back({p, requirements_of(p, include_private).size()});
  };
  enter(package);
  while (!path.empty()) {
    Level& level = path.back();
    if (level.remaining > 0) {
      Package* next = requirements_of(level.package, include_private)[--level.remaining];
      if (next->in_requires_chain)
        skip(next);
      else
        enter(next);
    } else {
      list.push_front(level.package);
      level.package->in_requires_chain = false;
      path.pop_back();
    }
  }
}

std::vector<Package*> requirement_closure(Engine& engine, const std::vector<Package*>& packages,
                                          bool include_private) {
  // The literal walk puts each package in front of the list once its
  // requirements (visited last to first) are done, for the requested
  // packages from the last to the first. Walking the same way but entering
  // each package only once emits every package at its first exit; reversed,
  // with only the first exit of each key kept, that is the literal list with
  // only the last occurrence of each key kept.
  struct Level {
    Package* package;
    size_t remaining;
  };
  const uint32_t mark = engine.new_walk_mark();
  std::vector<Package*> exits;
  std::vector<Level> path;
  auto enter = [&](Package* p) {
    if (p->walk_mark == mark) return;
    p->walk_mark = mark;
    path.push_back({p, requirements_of(p, include_private).size()});
  };
  for (auto it = packages.rbegin(); it != packages.rend(); ++it) {
    enter(*it);
    while (!path.empty()) {
      Level& level = path.back();
      if (level.remaining > 0) {
        enter(requirements_of(level.package, include_private)[--level.remaining]);
      } else {
        exits.push_back(level.package);
        path.pop_back();
      }
    }
  }

  // Distinct packages share a key only when one took the place of another
  // in the set (a file read twice by name): when each is still the package
  // its key names, the keys are distinct.
  PackageSet& set = engine.packages();
  const bool distinct = std::all_of(exits.begin(), exits.end(), [&set](const Package* package) {
    const KnownName* known = set.find(package->key_view());
    return known != nullptr && known->package == package;
  });
  if (distinct) {
    std::reverse(exits.begin(), exits.end());
    return exits;
  }
  // Otherwise the last exit of each key is kept, gathered at the front of
  // the exits themselves.
  NameIndex keys;
  keys.reserve(exits.size());
  size_t kept = 0;
  auto key_at = [&exits](uint32_t i) { return exits[i]->key_view(); };
  for (Package* package : exits) {
    const uint32_t hash = name_index::hash_of(package->key_view());
    if (keys.find_hashed(hash, package->key_view(), key_at) != NameIndex::npos) continue;
    keys.insert_hashed(hash, static_cast<uint32_t>(kept));
    exits[kept++] = package;
  }
  exits.resize(kept);
  std::reverse(exits.begin(), exits.end());
  return exits;
}

}  // namespace lodex::impl
