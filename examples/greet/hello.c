/* The example program: built by examples/Makefile with flags from lodex. */
#include <greet.h>

int main(void) {
#ifdef GREET_FROM_LODEX
  greet("lodex");
#else
  greet("world");
#endif
  return 0;
}
