// A table from text to text that owns copies of both.
//
// Walking it visits the entries in the order of a GLib hash table with
// string hashing into which the same keys were inserted in the same order:
// the order --print-variables and --list-all show. That order depends only on
// the keys and the order of their first insertion, so the table keeps its
// entries in insertion order and builds the GLib table when it is walked.
#pragma once

#include <glib.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/name_index.h"

// Calls visit(i) for every i below count, in the order in which a GLib hash
// table with string hashing, given the distinct keys key_at(0), key_at(1)...
// in that order, would visit them.
template <typename KeyAt, typename Visit>
void for_each_in_glib_order(size_t count, KeyAt key_at, Visit visit) {
  std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> order(
      g_hash_table_new(g_str_hash, g_str_equal), &g_hash_table_unref);
  for (size_t i = 0; i < count; ++i)
    g_hash_table_insert(order.get(), const_cast<char*>(key_at(i)), GSIZE_TO_POINTER(i + 1));
  // Visiting may call back into code that throws; collect first.
  std::vector<size_t> positions;
  positions.reserve(count);
  GHashTableIter iter;
  gpointer key, value;
  g_hash_table_iter_init(&iter, order.get());
  while (g_hash_table_iter_next(&iter, &key, &value)) positions.push_back(GPOINTER_TO_SIZE(value) - 1);
  order.reset();
  for (size_t position : positions) visit(position);
}

class StringTable {
 public:
  // The value for the key, or null.
  const char* lookup(std::string_view key) const {
    const uint32_t position = find(key);
    return position == NameIndex::npos ? nullptr : entries_[position].value.c_str();
  }
  bool contains(std::string_view key) const { return find(key) != NameIndex::npos; }

  // Stores copies; a value already stored under the key is replaced, and the
  // key keeps its place.
  void insert(std::string_view key, std::string_view value) {
    const uint32_t existing = find(key);
    if (existing != NameIndex::npos) {
      entries_[existing].value.assign(value);
      return;
    }
    if (entries_.empty()) entries_.reserve(4);
    entries_.push_back({std::string(key), std::string(value)});
    const uint32_t position = static_cast<uint32_t>(entries_.size() - 1);
    if (index_.size() > 0 || entries_.size() > kLinearLimit) {
      if (index_.size() == 0)
        for (uint32_t i = 0; i < position; ++i) index_.insert(entries_[i].key, i);
      index_.insert(entries_[position].key, position);
    }
  }

  size_t size() const { return entries_.size(); }

  // Calls visit(key, value) for every entry, in GLib's hash-table order.
  template <typename Visit>
  void for_each(Visit visit) const {
    for_each_in_glib_order(
        entries_.size(), [this](size_t i) { return entries_[i].key.c_str(); },
        [&](size_t i) { visit(entries_[i].key.c_str(), entries_[i].value.c_str()); });
  }

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  static constexpr size_t kLinearLimit = 8;

  uint32_t find(std::string_view key) const {
    if (index_.size() > 0)
      return index_.find(key, [this](uint32_t i) -> std::string_view { return entries_[i].key; });
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].key == key) return static_cast<uint32_t>(i);
    return NameIndex::npos;
  }

  std::vector<Entry> entries_;  // in order of first insertion
  NameIndex index_;             // for tables past kLinearLimit entries
};
