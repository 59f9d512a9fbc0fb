// The depth-first walk over a package's requirements.
#include <algorithm>
#include <string_view>

#include "main/diagnostics.h"
#include "pkg/pkg.h"

void recursive_fill_list(Package* package, bool include_private, std::deque<Package*>& list) {
  auto requirements = [include_private](const Package* p) -> const std::vector<Package*>& {
    return include_private ? p->requires_private_pkgs : p->requires_pkgs;
  };
  auto skip = [](const Package* p) {
    debug_spew("Package %s already in requires chain, skipping\n", p->key.c_str());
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
    p->in_requires_chain = 1;
    path.push_back({p, requirements(p).size()});
  };
  enter(package);
  while (!path.empty()) {
    Level& level = path.back();
    if (level.remaining > 0) {
      Package* next = requirements(level.package)[--level.remaining];
      if (next->in_requires_chain)
        skip(next);
      else
        enter(next);
    } else {
      list.push_front(level.package);
      level.package->in_requires_chain = 0;
      path.pop_back();
    }
  }
}

uint32_t new_walk_mark() {
  static uint32_t last = 0;
  if (++last == 0) ++last;  // after a wrap, 0 would match fresh packages
  return last;
}

std::vector<Package*> requirement_closure(const std::vector<Package*>& packages,
                                          bool include_private) {
  // The literal walk puts each package in front of the list once its
  // requirements (visited last to first) are done, for the requested
  // packages from the last to the first. Walking the same way but entering
  // each package only once emits every package at its first exit; reversed,
  // with only the first exit of each key kept, that is the literal list with
  // only the last occurrence of each key kept.
  auto requirements = [include_private](const Package* p) -> const std::vector<Package*>& {
    return include_private ? p->requires_private_pkgs : p->requires_pkgs;
  };
  struct Level {
    Package* package;
    size_t remaining;
  };
  const uint32_t mark = new_walk_mark();
  std::vector<Package*> exits;
  std::vector<Level> path;
  auto enter = [&](Package* p) {
    if (p->walk_mark == mark) return;
    p->walk_mark = mark;
    path.push_back({p, requirements(p).size()});
  };
  for (auto it = packages.rbegin(); it != packages.rend(); ++it) {
    enter(*it);
    while (!path.empty()) {
      Level& level = path.back();
      if (level.remaining > 0) {
        enter(requirements(level.package)[--level.remaining]);
      } else {
        exits.push_back(level.package);
        path.pop_back();
      }
    }
  }

  // Distinct packages may share a key (a file read twice by name).
  NameIndex keys;
  std::vector<Package*> closure;
  closure.reserve(exits.size());
  for (Package* package : exits) {
    auto key_at = [&closure](uint32_t i) -> std::string_view { return closure[i]->key; };
    if (keys.find(package->key, key_at) != NameIndex::npos) continue;
    keys.insert(package->key, static_cast<uint32_t>(closure.size()));
    closure.push_back(package);
  }
  std::reverse(closure.begin(), closure.end());
  return closure;
}
