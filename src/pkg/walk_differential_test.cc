// The fast walks against the literal one, on thousands of random graphs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <unordered_set>

#include "main/diagnostics.h"
#include "main/options.h"
#include "test_support/describe.h"
#include "test_support/engine_fixture.h"

namespace {

using WalkDifferentialTest = EngineTest;

// A random requirement graph: cycles, self-requirements, repeated items,
// public and private requirements, and some records sharing a key (as
// packages read twice by file name do).
struct RandomGraph {
  explicit RandomGraph(unsigned seed, int max_packages = 12) : random(seed) {
    const int count = pick(1, max_packages);
    const int key_pool = pick(1, count);
    for (int i = 0; i < count; ++i) {
      auto package = std::make_unique<Package>();
      package->key = "k" + std::to_string(i < key_pool ? i : pick(0, key_pool - 1));
      if (pick(0, 5) != 0) package->version = std::to_string(pick(1, 3));
      package->path_position = pick(0, 3);
      const std::string& key = package->key;
      package->libs = {{LIBS_L, "-L/" + key}, {LIBS_l, "-l" + key}, {LIBS_OTHER, "-o" + key}};
      package->cflags = {{CFLAGS_OTHER, "-D" + key}, {CFLAGS_I, "-I/" + key}};
      packages.push_back(std::move(package));
    }
    for (auto& package : packages) {
      const int public_count = pick(0, 4);
      for (int i = 0; i < public_count; ++i) package->requires_pkgs.push_back(any());
      const int private_count = pick(0, 3);
      for (int i = 0; i < private_count; ++i) package->requires_private_pkgs.push_back(any());
      package->requires_private_pkgs.insert(package->requires_private_pkgs.end(),
                                            package->requires_pkgs.begin(),
                                            package->requires_pkgs.end());
    }
    const int requested_count = pick(1, 4);
    for (int i = 0; i < requested_count; ++i) requested.push_back(any());
  }

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
  Package* any() { return packages[pick(0, static_cast<int>(packages.size()) - 1)].get(); }

  std::mt19937 random;
  std::vector<std::unique_ptr<Package>> packages;
  std::vector<Package*> requested;
};

// The literal closure: every walk in front of the last, then only the last
// occurrence of each key.
std::vector<Package*> literal_closure(const std::vector<Package*>& requested, bool include_private) {
  std::deque<Package*> walks;
  for (auto it = requested.rbegin(); it != requested.rend(); ++it)
    recursive_fill_list(*it, include_private, walks);
  std::vector<Package*> kept;
  std::unordered_set<std::string> keys;
  for (auto it = walks.rbegin(); it != walks.rend(); ++it)
    if (keys.insert((*it)->key).second) kept.insert(kept.begin(), *it);
  return kept;
}

// The distinct records of the literal walk, in order of first occurrence.
std::vector<Package*> literal_first_occurrences(Package* package) {
  std::deque<Package*> walk;
  recursive_fill_list(package, true, walk);
  std::vector<Package*> distinct;
  std::unordered_set<Package*> seen;
  for (Package* p : walk)
    if (seen.insert(p).second) distinct.push_back(p);
  return distinct;
}

constexpr unsigned kGraphs = 4000;

// Sends stderr (the debug trace) to /dev/null for one scope.
class DiscardedStderr {
 public:
  DiscardedStderr() : saved_(dup(2)) {
    fflush(stderr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~DiscardedStderr() {
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_;
};

TEST_F(WalkDifferentialTest, ClosureEqualsLiteralWalk) {
  for (unsigned seed = 0; seed < kGraphs; ++seed) {
    RandomGraph graph(seed);
    for (bool include_private : {false, true}) {
      ASSERT_EQ(requirement_closure(graph.requested, include_private),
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
      EXPECT_EQ(find_in_walk(start,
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
      Package* literal_match = nullptr;
      for (Package* p : expected)
        if (p->key == wanted && !literal_match) literal_match = p;
      EXPECT_EQ(find_in_walk(start, [&](Package* p) { return p->key == wanted; }), literal_match)
          << "seed " << seed;
    }
  }
}

TEST_F(WalkDifferentialTest, FlagsTextIsTheSameWithTheLiteralWalk) {
  const uint8_t masks[] = {CFLAGS_ANY, LIBS_ANY, LIBS_L, LIBS_l | LIBS_OTHER,
                           CFLAGS_ANY | LIBS_ANY};
  // Smaller graphs: the literal walk's trace grows with the number of paths.
  DiscardedStderr trace;
  for (unsigned seed = 0; seed < kGraphs / 4; ++seed) {
    RandomGraph graph(seed, 7);
    for (int private_libs : {0, 1}) {
      ignore_private_libs = private_libs;
      for (uint8_t mask : masks) {
        want_debug_spew = 0;
        const std::string fast = packages_get_flags(graph.requested, mask);
        want_debug_spew = 1;
        const std::string literal = packages_get_flags(graph.requested, mask);
        want_debug_spew = 0;
        ASSERT_EQ(fast, literal) << "seed " << seed << ", mask " << int(mask);
      }
    }
  }
}

}  // namespace
