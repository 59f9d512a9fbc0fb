// The depth-first walk over a package's requirements.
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
