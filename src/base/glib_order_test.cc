/*
 * Checks that for_each_in_glib_order visits keys in the order a real GLib table gives, and that
 * variables put into a PackageBuilder can be found by name. The first test feeds the same random
 * keys to the function and to glib_order, which builds an owning table and walks it, then compares
 * the two lists. The second looks variables up in the builder, freezes it into a file and repeats
 * the lookups there.
 */
#include "base/glib_order.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "reader/package_builder.h"

namespace lodex::impl {
namespace {

// The order of a GLib hash table built the ordinary way, for comparison.
std::vector<std::string> glib_order(const std::vector<std::string>& keys) {
  // The table owns copies of the keys and frees them with g_free, so they are gone after the
  // destroy below; the strings collected in order are copies of their own.
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
  for (const std::string& key : keys) g_hash_table_insert(table, g_strdup(key.c_str()), nullptr);
  std::vector<std::string> order;
  g_hash_table_foreach(
      table,
      [](gpointer key, gpointer, gpointer data) {
        // GLib takes a plain function pointer, so the lambda can capture nothing and gets the
        // vector through data.
        static_cast<std::vector<std::string>*>(data)->push_back(static_cast<char*>(key));
      },
      &order);
  g_hash_table_destroy(table);
  return order;
}

TEST(GLibOrderTest, VisitsAsAGLibTableWould) {
  // The fixed seed gives the same keys on each run, so a failing round can be repeated.
  std::mt19937 random(3);
  for (int round = 0; round < 300; ++round) {
    const int count = std::uniform_int_distribution<int>(0, 200)(random);
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (int i = 0; i < count; ++i) {
      const std::string key = "k" + std::to_string(std::uniform_int_distribution<int>(0, 100000)(random));
      // A repeated key is dropped, because for_each_in_glib_order expects distinct keys.
      if (seen.insert(key).second) keys.push_back(key);
    }
    std::vector<std::string> order;
    for_each_in_glib_order(
        keys.size(), [&](size_t i) { return keys[i].c_str(); }, [&](size_t i) { order.push_back(keys[i]); });
    EXPECT_EQ(order, glib_order(keys)) << "round " << round;
  }
}

TEST(GLibOrderTest, RecordsFindVariablesInShortAndLongLists) {
  PackageBuilder builder;
  for (int count : {0, 1, 8, 9, 50}) {
    builder.reset(".");
    for (int i = 0; i < count; ++i) builder.add_variable("key" + std::to_string(i), "v" + std::to_string(i));
    if (count == 50) builder.add_variable("", "empty name");
    for (int i = 0; i < count; ++i)
      ASSERT_STREQ(builder.own_variable("key" + std::to_string(i)).data(), ("v" + std::to_string(i)).c_str());
    const PackageFilePtr file = builder.freeze();
    for (int i = 0; i < count; ++i)
      ASSERT_STREQ(file->own_variable("key" + std::to_string(i)).data(), ("v" + std::to_string(i)).c_str())
          << count;
    // With count 8 the names end at key7, so key8 is absent, which a null data() shows.
    EXPECT_EQ(file->own_variable("key" + std::to_string(count)).data(), nullptr);
    // The comparison adds 1 for the extra variable: 51 when count is 50.
    EXPECT_EQ(file->variables().size(), static_cast<size_t>(count + (count == 50)));
    if (count == 50) {
      EXPECT_STREQ(file->own_variable("").data(), "empty name");
    }
  }
}

}  // namespace
}  // namespace lodex::impl
