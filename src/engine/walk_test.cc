/*
 * Checks the literal depth-first walk on small graphs written out by hand, comparing the resulting
 * list with the expected keys as text. Graph turns lines of text into linked packages, and the
 * fixture's walk runs one traversal over an empty list and renders it. The tests that need a list
 * already filled, or too long to render, call prepend_literal_walk directly. Expected texts are in
 * pre-order, although requirements are visited from the last to the first.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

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

class WalkTest : public EngineTest {
 protected:
  std::string walk(Package* package, bool include_private) {
    std::deque<Package*> list;
    prepend_literal_walk(engine(), package, include_private, list);
    // A mark left on the package would make the next walk from it skip at once and add nothing.
    EXPECT_FALSE(package->in_requires_chain);
    return describe_packages({list.begin(), list.end()});
  }
};

// Packages with hand-made requirement lists: "A: B C | D" gives A the public
// requirements B, C and the private one D (private lists hold the private
// requirements, then the public ones).
class Graph {
 public:
  // The first pass adds the packages in line order; the second links them. A name that has no line
  // of its own is added when it is first met as a requirement.
  explicit Graph(std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
      std::istringstream words(line);
      std::string key;
      words >> key;
      // The colon must touch the key, as exactly one character is cut off.
      key.pop_back();  // the colon
      get(key);
    }
    for (const char* line : lines) {
      std::istringstream words(line);
      std::string key, word;
      words >> key;
      key.pop_back();
      Package* package = get(key);
      bool in_private = false;
      std::vector<Package*> public_part, private_part;
      while (words >> word) {
        // The bar counts only as a word of its own; "C|D" would be read as a single key.
        if (word == "|") {
          in_private = true;
        } else {
          (in_private ? private_part : public_part).push_back(get(word));
        }
      }
      graph_.set_requirements(package, public_part, private_part);
    }
  }
  // An unknown key gives a new package without requirements, not an error.
  Package* operator[](const std::string& key) { return get(key); }

 private:
  Package* get(const std::string& key) {
    Package*& slot = packages_[key];
    if (!slot) slot = graph_.add(key);
    return slot;
  }
  PackageGraph graph_;
  std::map<std::string, Package*> packages_;
};

TEST_F(WalkTest, PreOrderWithEveryPath) {
  Graph g({"A: B C", "B: D", "C: D", "D:"});
  // C is visited before B, so the list grows as D, C D, D C D, B D C D, A B D C D.
  EXPECT_EQ(walk(g["A"], false), "A B D C D");
  EXPECT_EQ(walk(g["D"], false), "D");
}

TEST_F(WalkTest, CyclesAreCutOnThePath) {
  Graph g({"A: B", "B: A", "S: S", "X: Y Z", "Y: X", "Z: X Y"});
  EXPECT_EQ(walk(g["A"], false), "A B");
  EXPECT_EQ(walk(g["S"], false), "S");
  // Only packages on the current path are cut: below Z, X is skipped but Y is walked again, having
  // left the path.
  EXPECT_EQ(walk(g["X"], false), "X Y Z Y");
}

TEST_F(WalkTest, PrivateRequirementsOnlyWhenAsked) {
  Graph g({"A: B | P", "B:", "P: Q", "Q:"});
  EXPECT_EQ(walk(g["A"], false), "A B");
  // P stands before B because private lists start with the private part.
  EXPECT_EQ(walk(g["A"], true), "A P Q B");
}

TEST_F(WalkTest, PutsTheWalkInFrontOfTheList) {
  Graph g({"A: B", "B:", "C:"});
  std::deque<Package*> list;
  prepend_literal_walk(engine(), g["C"], false, list);
  prepend_literal_walk(engine(), g["A"], false, list);
  EXPECT_EQ(describe_packages({list.begin(), list.end()}), "A B C");
}

TEST_F(WalkTest, TracesSkipsInVisitOrder) {
  // Requirements are visited from the last to the first.
  Graph g({"A: B C", "B: A", "C: A"});
  diagnostics().want_debug_spew = true;
  clear_output();
  EXPECT_EQ(walk(g["A"], false), "A B C");
  // C and then B each find A still on the path, giving one line apiece.
  EXPECT_EQ(err(),
            "Package A already in requires chain, skipping\n"
            "Package A already in requires chain, skipping\n");
}

TEST_F(WalkTest, DeepChainNeedsNoCallStack) {
  PackageGraph graph;
  std::vector<Package*> chain(200000);
  // Built from the end, so the package each one requires already exists; the last has no
  // requirements.
  for (size_t i = chain.size(); i-- > 0;) {
    chain[i] = graph.add("p" + std::to_string(i));
    if (i + 1 < chain.size()) graph.set_requirements(chain[i], {chain[i + 1]});
  }
  std::deque<Package*> list;
  prepend_literal_walk(engine(), chain[0], false, list);
  // Must hold before front and back are read, which an empty list does not allow.
  ASSERT_EQ(list.size(), chain.size());
  EXPECT_EQ(list.front(), chain[0]);
  EXPECT_EQ(list.back(), chain.back());
}

}  // namespace
}  // namespace lodex::impl
