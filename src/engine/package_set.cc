/*
 * Stats the observed paths again until one differs; a set without observations holds.
 */
#include "engine/package_set.h"

namespace lodex::impl {

bool PackageSet::still_true(const Io& io) const {
  for (const Observation& observation : observations)
    if (stamp_of(io, observation.path) != observation.stamp) return false;
  return true;
}

}  // namespace lodex::impl
