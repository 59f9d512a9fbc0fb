// The two diagnostics every part of lodex uses, and the messages that are
// always shown.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "base/output.h"
#include "base/run_ended.h"

namespace lodex::impl {

class Diagnostics {
 public:
  explicit Diagnostics(Output& output) : output_(output) {}

  // Gates and destination, set during start-up.
  bool want_debug_spew = false;
  bool want_verbose_errors = false;
  bool want_stdout_errors = false;

  // Debug tracing, shown with --debug or LODEX_DEBUG_SPEW.
  void debug_spew(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Problems in package data or lookups, shown by the error-printing policy.
  void verbose_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // How many problems were reported so far, shown or not.
  uint64_t verbose_errors() const { return verbose_errors_; }

  // Messages that are always shown, on standard error.
  void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // An error of the system rather than of the files (out of descriptors or
  // memory, an I/O error), shown as error shows it. The output of a run
  // that met one is not what its inputs give: another run may not meet it.
  void system_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool met_system_error() const { return met_system_error_; }

  Output& output() { return output_; }

 private:
  void write(Stream stream, const char* format, va_list args);

  Output& output_;
  std::string buffer_;
  uint64_t verbose_errors_ = 0;
  bool met_system_error_ = false;
};

// The system's text for an error number.
std::string error_text(int error);

}  // namespace lodex::impl
