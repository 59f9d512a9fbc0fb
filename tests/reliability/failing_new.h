// Allocation failures on demand, for the test program that links
// failing_new.cc: it replaces the global operator new, so that every
// allocation of lodex's own code can be made to fail.
#pragma once

#include <cstddef>

namespace failing_new {

// From the n-th allocation on (counting from 1 after arm()), every
// allocation fails, or, with once, only that one. n = 0 disarms.
void arm(size_t n, bool once);
void disarm();
// Allocations since arm().
size_t count();

}  // namespace failing_new
