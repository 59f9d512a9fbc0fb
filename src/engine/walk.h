// The depth-first walks over a package's requirements.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/package.h"

namespace lodex::impl {

class Engine;

// Puts the pre-order depth-first walk of the package's requirements (private
// ones too when include_private) in front of the list; a package already on
// the current path is skipped. Every path is walked, so this is the literal
// form that debug traces show; the two below give its results in time
// linear in packages plus requirements.
void prepend_literal_walk(Engine& engine, Package* package, bool include_private,
                         std::deque<Package*>& list);

// The walks of the packages, one after another, keeping only the last
// occurrence of each key: what flag assembly works on.
std::vector<Package*> requirement_closure(Engine& engine, const std::vector<Package*>& packages,
                                          bool include_private);

// Calls visit on each distinct package of the package's walk (private
// requirements included) in the order of first occurrence, until visit
// returns true. Returns the package visit stopped at, or none. mark is a
// value no package's walk_mark holds yet (Engine::new_walk_mark).
template <typename Visit>
Package* find_in_walk(uint32_t mark, Package* package, Visit visit) {
  // Pre-order, requirements in list order, each package once: the order in
  // which packages first appear in the literal walk.
  struct Level {
    Package* package;
    size_t next;
  };
  std::vector<Level> path;
  auto enter = [&](Package* p) -> bool {
    p->walk_mark = mark;
    path.push_back({p, 0});
    return visit(p);
  };
  if (enter(package)) return package;
  while (!path.empty()) {
    Level& level = path.back();
    const RequirementList requirements = level.package->requires_private_pkgs();
    if (level.next == requirements.size()) {
      path.pop_back();
      continue;
    }
    Package* next = requirements[level.next++];
    if (next->walk_mark != mark && enter(next)) return next;
  }
  return nullptr;
}

}  // namespace lodex::impl
