/*
 * Compares StringTable with a real GLib hash table and checks lookups as the table grows. The
 * first test feeds the same random inserts to both and expects the same walk, values included. The
 * second grows one table past the size where it changes from scanning its entries to using an
 * index, then replaces a value and adds an empty key.
 */
#include "pkg/string_table.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The order of a GLib hash table built the ordinary way, for comparison.
std::vector<std::string> glib_order(const std::vector<std::pair<std::string, std::string>>& inserts) {
  // The table owns the duplicated strings. On a repeated key GLib frees the new key and the old
  // value, so the first key stays, as in StringTable.
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  for (const auto& [key, value] : inserts)
    g_hash_table_insert(table, g_strdup(key.c_str()), g_strdup(value.c_str()));
  std::vector<std::string> order;
  g_hash_table_foreach(
      table,
      [](gpointer key, gpointer value, gpointer data) {
        static_cast<std::vector<std::string>*>(data)->push_back(std::string(static_cast<char*>(key)) +
                                                                "=" + static_cast<char*>(value));
      },
      &order);
  g_hash_table_destroy(table);
  return order;
}

TEST(StringTableTest, WalksInGLibOrder) {
  // A fixed seed repeats the same inserts on every run, so a failing round number can be
  // reproduced.
  std::mt19937 random(3);
  for (int round = 0; round < 300; ++round) {
    const int count = std::uniform_int_distribution<int>(0, 200)(random);
    std::vector<std::pair<std::string, std::string>> inserts;
    for (int i = 0; i < count; ++i) {
      // Few distinct keys in some rounds, so values get replaced.
      const int key = std::uniform_int_distribution<int>(0, round % 2 ? 20 : 100000)(random);
      // The value is the insert's number, so a walk showing an earlier value for a repeated key
      // would fail.
      inserts.emplace_back("k" + std::to_string(key), std::to_string(i));
    }
    StringTable table;
    for (const auto& [key, value] : inserts) table.insert(key, value);
    std::vector<std::string> order;
    table.for_each([&](const char* key, const char* value) {
      order.push_back(std::string(key) + "=" + value);
    });
    EXPECT_EQ(order, glib_order(inserts)) << "round " << round;
  }
}

TEST(StringTableTest, LooksUpSmallAndLargeTables) {
  StringTable table;
  EXPECT_EQ(table.lookup("a"), nullptr);
  // The ninth insert builds the index, so rereading all earlier keys each time proves that the
  // first eight were carried over.
  for (int i = 0; i < 50; ++i) {
    table.insert("key" + std::to_string(i), "v" + std::to_string(i));
    for (int j = 0; j <= i; ++j)
      ASSERT_STREQ(table.lookup("key" + std::to_string(j)), ("v" + std::to_string(j)).c_str());
    EXPECT_EQ(table.lookup("key" + std::to_string(i + 1)), nullptr);
  }
  table.insert("key7", "new");
  EXPECT_STREQ(table.lookup("key7"), "new");
  EXPECT_EQ(table.size(), 50u);
  table.insert("", "empty name");
  EXPECT_STREQ(table.lookup(""), "empty name");
}

}  // namespace
