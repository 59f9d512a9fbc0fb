// The order in which a GLib hash table with string hashing visits its keys:
// the order --print-variables and --list-all show. It depends only on the
// keys and the order of their first insertion, so tables are kept in
// insertion order and the GLib table is built only to be walked.
#pragma once

#include <glib.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "base/glib_memory.h"

namespace lodex::impl {

// Calls visit(i) for every i below count, in the order in which a GLib hash
// table with string hashing, given the distinct keys key_at(0), key_at(1)...
// in that order, would visit them.
template <typename KeyAt, typename Visit>
void for_each_in_glib_order(size_t count, KeyAt key_at, Visit visit) {
  std::vector<size_t> positions;
  positions.reserve(count);
  // The table's arrays, with room to grow.
  ensure_memory_for_glib(count * 64);
  {
    std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> order(
        g_hash_table_new(g_str_hash, g_str_equal), &g_hash_table_unref);
    for (size_t i = 0; i < count; ++i)
      g_hash_table_insert(order.get(), const_cast<char*>(key_at(i)), GSIZE_TO_POINTER(i + 1));
    // Visiting may end the run; the table is gone by then.
    GHashTableIter iter;
    gpointer key, value;
    g_hash_table_iter_init(&iter, order.get());
    while (g_hash_table_iter_next(&iter, &key, &value)) positions.push_back(GPOINTER_TO_SIZE(value) - 1);
  }
  for (size_t position : positions) visit(position);
}

}  // namespace lodex::impl
