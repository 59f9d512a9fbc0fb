// The two diagnostics every part of lodex uses, and the one way a run ends
// early.
#pragma once

// Gates and destination of the diagnostics; set during start-up.
extern int want_debug_spew;
extern int want_verbose_errors;
extern int want_stdout_errors;

// Debug tracing, shown with --debug or LODEX_DEBUG_SPEW.
void debug_spew(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Problems in package data or lookups, shown by the error-printing policy.
void verbose_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the run with the given status. Normally this is exit(); a program that
// embeds the engine (tests, fuzzers) may install a hook that unwinds instead.
// The hook must not return.
using ExitHook = void (*)(int status);
[[noreturn]] void lodex_exit(int status);
void set_exit_hook(ExitHook hook);

// Streams reset for a fresh run inside one process.
void reset_diagnostics();
