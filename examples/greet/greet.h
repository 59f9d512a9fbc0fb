/* A small library for the example makefile. */
#ifndef GREET_H
#define GREET_H

/* Writes a greeting for the name to standard output. */
void greet(const char *name);

#endif
