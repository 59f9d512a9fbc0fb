/*
 * Formats a greeting, cut to size, and shouts it if GREETING_LOUD.
 */
#include "greeting.h"

#include <math.h>
#include <stdio.h>

void shout(char *text);

void greeting(char *buffer, unsigned size) {
  snprintf(buffer, size, "Hello, %s (%.0f)!", words_subject(), sqrt(16.0));
#if GREETING_LOUD
  shout(buffer);
#endif
}
