// A table from text to text that owns copies of both. It is a GLib hash table
// with string hashing, so walking it visits the entries in GLib's order: the
// order --print-variables and --list-all show.
#pragma once

#include <glib.h>

#include <cstddef>

class StringTable {
 public:
  StringTable() : table_(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)) {}
  ~StringTable() { g_hash_table_unref(table_); }
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // The value for the key, or null.
  const char* lookup(const char* key) const {
    return static_cast<const char*>(g_hash_table_lookup(table_, key));
  }
  bool contains(const char* key) const { return g_hash_table_contains(table_, key); }
  // Stores copies; a value already stored under the key is replaced.
  void insert(const char* key, const char* value) {
    g_hash_table_insert(table_, g_strdup(key), g_strdup(value));
  }
  size_t size() const { return g_hash_table_size(table_); }

  // Calls visit(key, value) for every entry, in the table's iteration order
  // (the order g_hash_table_foreach would give).
  template <typename Visit>
  void for_each(Visit visit) const {
    GHashTableIter iter;
    gpointer key, value;
    g_hash_table_iter_init(&iter, table_);
    while (g_hash_table_iter_next(&iter, &key, &value))
      visit(static_cast<const char*>(key), static_cast<const char*>(value));
  }

 private:
  GHashTable* table_;
};
