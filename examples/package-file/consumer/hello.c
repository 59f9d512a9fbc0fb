/*
 * Prints a greeting built in a 64-byte local buffer, then the subject.
 */
#include <greeting.h>
#include <stdio.h>

int main(void) {
  char text[64];
  greeting(text, sizeof text);
  printf("%s and %s\n", text, words_subject());
  return 0;
}
