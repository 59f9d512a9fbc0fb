// One whole run of lodex: start-up, options, request and outputs.
#pragma once

// Runs lodex on the command line and returns the exit status. Fatal errors
// in package data end the process through lodex_exit().
int run_lodex(int argc, char** argv);

// Forgets every setting, global variable and package, as before the first
// run (for programs that run lodex more than once: tests and fuzzers).
void reset_lodex();
