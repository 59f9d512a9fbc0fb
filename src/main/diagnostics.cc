/*
 * Prints debug and verbose messages, each kind behind its own switch, to stderr or, with
 * want_stdout_errors, to stdout. Each message is flushed at once, which keeps its place among
 * other output.
 */
#include "main/diagnostics.h"

#include <glib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

int want_debug_spew = 0;
int want_verbose_errors = 0;
int want_stdout_errors = 0;

namespace {

ExitHook exit_hook = nullptr;

void write_diagnostic(const char* format, va_list args) {
  gchar* text = g_strdup_vprintf(format, args);
  FILE* stream = want_stdout_errors ? stdout : stderr;
  fputs(text, stream);
  fflush(stream);
  g_free(text);
}

}  // namespace

void debug_spew(const char* format, ...) {
  g_return_if_fail(format != nullptr);
  if (!want_debug_spew) return;
  va_list args;
  va_start(args, format);
  write_diagnostic(format, args);
  va_end(args);
}

void verbose_error(const char* format, ...) {
  g_return_if_fail(format != nullptr);
  if (!want_verbose_errors) return;
  va_list args;
  va_start(args, format);
  write_diagnostic(format, args);
  va_end(args);
}

void lodex_exit(int status) {
  // A hook that returns does not stop the exit; the process still ends with the given status.
  if (exit_hook) exit_hook(status);
  exit(status);
}

void set_exit_hook(ExitHook hook) { exit_hook = hook; }

// Clears the three switches only; an installed exit hook stays in place.
void reset_diagnostics() {
  want_debug_spew = 0;
  want_verbose_errors = 0;
  want_stdout_errors = 0;
}
