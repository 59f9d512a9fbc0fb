// The fast walks against the literal one, on thousands of random graphs.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <unordered_set>

#include "test_support/describe.h"
#include "test_support/engine_fixture.h"
#include "test_support/package_graph.h"
#include "engine/engine.h"
#include "engine/flags.h"
#include "engine/lookup.h"
#include "engine/settings.h"
#include "engine/variables.h"
#include "engine/verify.h"
#include "engine/version.h"
#include "engine/walk.h"
#include "engine/listing.h"

namespace lodex::impl {
namespace {

// A random requirement graph: cycles, self-requirements, repeated items,
// public and private requirements, and some records sharing a key (as
// packages read twice by file name do).
struct RandomGraph {
  explicit RandomGraph(unsigned seed, int max_packages = 12) : random(seed) {
    const int count = pick(1, max_packages);
    const int key_pool = pick(1, count);
    for (int i = 0; i < count; ++i) {
      // The first key_pool packages get keys of their own and the rest draw from those same names.
      // With a count of 5 and a key_pool of 3 the keys are k0, k1, k2 and then two repeats of
      // them.
      const std::string key = "k" + std::to_string(i < key_pool ? i : pick(0, key_pool - 1));
      Package* package = graph.add(key);
      // About one package in six is left without a version.
      if (pick(0, 5) != 0) graph.set_version(package, std::to_string(pick(1, 3)).c_str());
      package->path_position = pick(0, 3);
      // Each flag spells the key, so a change in which keys are reached, or in their order, can
      // show up in the flag text.
      graph.set_flags(package, {{FLAG_LIB_DIR, "-L/" + key}, {FLAG_LIB, "-l" + key}, {FLAG_LIBS_OTHER, "-o" + key}},
                      {{FLAG_CFLAGS_OTHER, "-D" + key}, {FLAG_INCLUDE_DIR, "-I/" + key}});
      packages.push_back(package);
    }
    // Requirements are drawn only once all packages exist, so an item can point forward, back or
    // at its own package; this is what makes cycles possible.
    for (Package* package : packages) {
      std::vector<Package*> public_pkgs, private_pkgs;
      const int public_count = pick(0, 4);
      for (int i = 0; i < public_count; ++i) public_pkgs.push_back(any());
      const int private_count = pick(0, 3);
      for (int i = 0; i < private_count; ++i) private_pkgs.push_back(any());
      graph.set_requirements(package, public_pkgs, private_pkgs);
    }
    // The same package may be requested more than once.
    const int requested_count = pick(1, 4);
    for (int i = 0; i < requested_count; ++i) requested.push_back(any());
  }

  // Both bounds are included. The draws share one generator, so an added or moved call changes
  // every graph drawn after it for a given seed.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
  Package* any() { return packages[pick(0, static_cast<int>(packages.size()) - 1)]; }

  std::mt19937 random;
  PackageGraph graph;
  std::vector<Package*> packages;
  std::vector<Package*> requested;
};

class WalkDifferentialTest : public EngineTest {
 protected:
  // The literal closure: every walk in front of the last, then only the
  // last occurrence of each key.
  std::vector<Package*> literal_closure(const std::vector<Package*>& requested, bool include_private) {
    std::deque<Package*> walks;
    // Going from the last requested package to the first leaves the first one's walk at the front.
    for (auto it = requested.rbegin(); it != requested.rend(); ++it)
      prepend_literal_walk(engine(), *it, include_private, walks);
    std::vector<Package*> kept;
    std::unordered_set<std::string> keys;
    // Read backwards, the last occurrence of a key is met first, and inserting at the front
    // restores the order: A B D C D is read as D, C, D, B, A and gives A B C D.
    for (auto it = walks.rbegin(); it != walks.rend(); ++it)
      if (keys.insert((*it)->key).second) kept.insert(kept.begin(), *it);
    return kept;
  }

  // The distinct records of the literal walk, in order of first occurrence.
  std::vector<Package*> literal_first_occurrences(Package* package) {
    std::deque<Package*> walk;
    prepend_literal_walk(engine(), package, true, walk);
    std::vector<Package*> distinct;
    // Told apart by record and not by key, since find_in_walk marks records: two packages sharing
    // a key are both visited.
    std::unordered_set<Package*> seen;
    for (Package* p : walk)
      if (seen.insert(p).second) distinct.push_back(p);
    return distinct;
  }
};

constexpr unsigned kGraphs = 4000;

TEST_F(WalkDifferentialTest, ClosureEqualsLiteralWalk) {
  for (unsigned seed = 0; seed < kGraphs; ++seed) {
    RandomGraph graph(seed);
    for (bool include_private : {false, true}) {
      // The lists hold pointers, so among records sharing a key both sides must also keep the same
      // one.
      ASSERT_EQ(requirement_closure(engine(), graph.requested, include_private),
                literal_closure(graph.requested, include_private))
          << "seed " << seed << ", private " << include_private;
    }
  }
}

TEST_F(WalkDifferentialTest, FindInWalkVisitsInFirstOccurrenceOrder) {
  for (unsigned seed = 0; seed < kGraphs; ++seed) {
    RandomGraph graph(seed);
    for (Package* start : graph.requested) {
      std::vector<Package*> visited;
      // Each walk needs a fresh mark; with a used one, packages marked by the earlier walk would
      // be passed over.
      EXPECT_EQ(find_in_walk(engine().new_walk_mark(), start,
                             [&](Package* p) {
                               visited.push_back(p);
                               return false;
                             }),
                nullptr);
      const std::vector<Package*> expected = literal_first_occurrences(start);
      ASSERT_EQ(visited, expected) << "seed " << seed;

      // Stopping at the first package with a given key finds the literal
      // walk's first such member.
      const std::string wanted = graph.any()->key;
      // The wanted key comes from the whole graph and may be out of reach from start; then both
      // results are null.
      Package* literal_match = nullptr;
      for (Package* p : expected)
        if (p->key == wanted && !literal_match) literal_match = p;
      EXPECT_EQ(find_in_walk(engine().new_walk_mark(), start, [&](Package* p) { return p->key == wanted; }),
                literal_match)
          << "seed " << seed;
    }
  }
}

TEST_F(WalkDifferentialTest, FlagsTextIsTheSameWithTheLiteralWalk) {
  const uint8_t masks[] = {FLAGS_CFLAGS, FLAGS_LIBS, FLAG_LIB_DIR, FLAG_LIB | FLAG_LIBS_OTHER,
                           FLAGS_CFLAGS | FLAGS_LIBS};
  // Smaller graphs: the literal walk's trace grows with the number of paths.
  for (unsigned seed = 0; seed < kGraphs / 4; ++seed) {
    RandomGraph graph(seed, 7);
    for (bool ignore_private_libs : {false, true}) {
      engine().switches.ignore_private_libs = ignore_private_libs;
      for (uint8_t mask : masks) {
        // The two calls differ only in the trace switch, which must not change the text returned.
        diagnostics().want_debug_spew = false;
        const std::string fast = packages_get_flags(engine(), graph.requested, mask);
        diagnostics().want_debug_spew = true;
        const std::string literal = packages_get_flags(engine(), graph.requested, mask);
        clear_output();  // the trace
        // The mask is converted because a uint8_t would be printed as a character.
        ASSERT_EQ(fast, literal) << "seed " << seed << ", mask " << int(mask);
      }
    }
  }
}

}  // namespace
}  // namespace lodex::impl
