/*
 * The global new forms here go through one allocator that counts calls while armed and makes the
 * chosen ones fail, with null for the nothrow forms and std::bad_alloc for the others. Memory
 * comes from malloc, so the delete forms must release it with free. arm() starts the count again,
 * and the count stays readable after disarm().
 */
#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The test program's own switches; one thread arms them at a time.
std::atomic<size_t> allocations{0};
std::atomic<size_t> fail_at{0};
std::atomic<bool> fail_once{false};
std::atomic<bool> armed{false};

void* allocate(size_t size, bool nothrow) {
  if (armed.load(std::memory_order_relaxed)) {
    const size_t n = ++allocations;
    const size_t at = fail_at.load(std::memory_order_relaxed);
    // With fail_at 3, once fails just the 3rd call, otherwise the 3rd and all later ones; 0 counts
    // without failing.
    if (at != 0 && (n == at || (n > at && !fail_once.load(std::memory_order_relaxed)))) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
  }
  // malloc(0) may return null, which would look like a failure.
  void* p = malloc(size == 0 ? 1 : size);
  if (p == nullptr && !nothrow) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace failing_new {

void arm(size_t n, bool once) {
  allocations = 0;
  fail_at = n;
  fail_once = once;
  armed = true;
}

void disarm() { armed = false; }

size_t count() { return allocations.load(); }

}  // namespace failing_new

void* operator new(size_t size) { return allocate(size, false); }
void* operator new[](size_t size) { return allocate(size, false); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size, true); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size, true); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
