#include <words.h>

/* Writes the greeting into buffer (of size bytes). */
void greeting(char *buffer, unsigned size);
