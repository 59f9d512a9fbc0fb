/*
 * Checks recursive_fill_list on small graphs written as text, comparing the list it leaves,
 * rendered as keys in order, with an expected string. Graph builds and owns the packages; walk
 * runs one traversal into a fresh list and also checks that the start package's chain mark is
 * cleared, since a mark left set would make a later walk from it give nothing. Tests that need one
 * list for two walks, or a very long chain, call the function directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "main/diagnostics.h"
#include "test_support/describe.h"
#include "test_support/engine_fixture.h"

namespace {

using WalkTest = EngineTest;

// Packages with hand-made requirement lists: "A: B C | D" gives A the public
// requirements B, C and the private one D (private lists hold the private
// requirements, then the public ones).
class Graph {
 public:
  explicit Graph(std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
      std::istringstream words(line);
      std::string key;
      words >> key;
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
      // Held back until the whole line is read, so that it can go before the public ones: "A: B |
      // P" gives A the private list P, B.
      std::vector<Package*> private_part;
      while (words >> word) {
        if (word == "|") {
          in_private = true;
        } else if (in_private) {
          private_part.push_back(get(word));
        } else {
          package->requires_pkgs.push_back(get(word));
        }
      }
      package->requires_private_pkgs = private_part;
      package->requires_private_pkgs.insert(package->requires_private_pkgs.end(),
                                            package->requires_pkgs.begin(),
                                            package->requires_pkgs.end());
    }
  }
  Package* operator[](const std::string& key) { return get(key); }

 private:
  Package* get(const std::string& key) {
    // A repeated name must give the same Package, or cycles could not be formed. An unknown key
    // makes a new package without requirements, so a mistyped key in a test does not fail here.
    auto& slot = packages_[key];
    if (!slot) {
      slot = std::make_unique<Package>();
      slot->key = key;
    }
    return slot.get();
  }
  std::map<std::string, std::unique_ptr<Package>> packages_;
};

std::string walk(Package* package, bool include_private) {
  std::deque<Package*> list;
  recursive_fill_list(package, include_private, list);
  EXPECT_EQ(package->in_requires_chain, 0);
  return describe_packages({list.begin(), list.end()});
}

TEST_F(WalkTest, PreOrderWithEveryPath) {
  Graph g({"A: B C", "B: D", "C: D", "D:"});
  // D is listed once for each path to it, through B and through C: being in the list already does
  // not cut a walk.
  EXPECT_EQ(walk(g["A"], false), "A B D C D");
  EXPECT_EQ(walk(g["D"], false), "D");
}

TEST_F(WalkTest, CyclesAreCutOnThePath) {
  Graph g({"A: B", "B: A", "S: S", "X: Y Z", "Y: X", "Z: X Y"});
  EXPECT_EQ(walk(g["A"], false), "A B");
  EXPECT_EQ(walk(g["S"], false), "S");
  // Z goes first and lists Y below itself, with X cut both times; Y is then off the path, so X's
  // own requirement on it is walked again, in front of Z.
  EXPECT_EQ(walk(g["X"], false), "X Y Z Y");
}

TEST_F(WalkTest, PrivateRequirementsOnlyWhenAsked) {
  Graph g({"A: B | P", "B:", "P: Q", "Q:"});
  EXPECT_EQ(walk(g["A"], false), "A B");
  // A's private list is P, B. B is done first, then Q and P are put in front of it, and A last.
  EXPECT_EQ(walk(g["A"], true), "A P Q B");
}

TEST_F(WalkTest, PutsTheWalkInFrontOfTheList) {
  Graph g({"A: B", "B:", "C:"});
  std::deque<Package*> list;
  recursive_fill_list(g["C"], false, list);
  recursive_fill_list(g["A"], false, list);
  EXPECT_EQ(describe_packages({list.begin(), list.end()}), "A B C");
}

TEST_F(WalkTest, TracesSkipsInVisitOrder) {
  // Requirements are visited from the last to the first.
  Graph g({"A: B C", "B: A", "C: A"});
  want_debug_spew = 1;
  CapturedStream err;
  EXPECT_EQ(walk(g["A"], false), "A B C");
  // A is met again below C and then below B, and is still on the path both times.
  EXPECT_EQ(err.text(),
            "Package A already in requires chain, skipping\n"
            "Package A already in requires chain, skipping\n");
}

TEST_F(WalkTest, DeepChainNeedsNoCallStack) {
  std::vector<std::unique_ptr<Package>> chain(200000);
  // Built from the last package to the first, because each one points to the next, which must
  // exist already.
  for (size_t i = chain.size(); i-- > 0;) {
    chain[i] = std::make_unique<Package>();
    chain[i]->key = "p" + std::to_string(i);
    if (i + 1 < chain.size()) chain[i]->requires_pkgs.push_back(chain[i + 1].get());
  }
  std::deque<Package*> list;
  recursive_fill_list(chain[0].get(), false, list);
  ASSERT_EQ(list.size(), chain.size());
  EXPECT_EQ(list.front(), chain[0].get());
  EXPECT_EQ(list.back(), chain.back().get());
}

}  // namespace
