// GLib ends the process when one of its own allocations fails. Before a call
// into GLib that may need much memory, lodex makes sure that much can be
// had, so that running out is lodex's error (status 1, "Out of memory")
// rather than a crash.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace lodex::impl {

inline void ensure_memory_for_glib(size_t bytes) {
  constexpr size_t kSmall = 64 * 1024;  // what is always left over
  if (bytes < kSmall) return;
  const std::unique_ptr<char[]> probe(new (std::nothrow) char[bytes + kSmall]);
  if (!probe) throw std::bad_alloc();
}

}  // namespace lodex::impl
