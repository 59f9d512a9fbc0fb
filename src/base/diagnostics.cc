/*
 * Formats printf-style messages into one reused buffer and hands them to the output, choosing the
 * stream by the want_stdout_errors setting or, for messages that are always shown, standard error.
 * The public methods differ in their gate and in what they record; write does the formatting for
 * them.
 */
#include "base/diagnostics.h"

#include <glib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace lodex::impl {

void Diagnostics::write(Stream stream, const char* format, va_list args) {
  va_list copy;
  // The first vsnprintf uses up args, so a second pass needs its own copy. A text of 300
  // characters does not fit in 256 bytes: the buffer grows to 301, with room for the ending zero,
  // and is formatted again from copy.
  va_copy(copy, args);
  if (buffer_.size() < 256) buffer_.resize(256);
  int length = vsnprintf(&buffer_[0], buffer_.size(), format, args);
  if (length >= 0 && static_cast<size_t>(length) >= buffer_.size()) {
    buffer_.resize(static_cast<size_t>(length) + 1);
    length = vsnprintf(&buffer_[0], buffer_.size(), format, copy);
  }
  va_end(copy);
  if (length > 0) output_.write(stream, std::string_view(buffer_.data(), static_cast<size_t>(length)));
  // Each message is flushed at once, as a stream flush would.
  if (stream == Stream::out) output_.flush();
}

void Diagnostics::debug_spew(const char* format, ...) {
  g_return_if_fail(format != nullptr);
  if (!want_debug_spew) return;
  va_list args;
  va_start(args, format);
  write(want_stdout_errors ? Stream::out : Stream::err, format, args);
  va_end(args);
}

void Diagnostics::verbose_error(const char* format, ...) {
  g_return_if_fail(format != nullptr);
  // Counted before the gate, so verbose_errors() includes problems that were not shown.
  verbose_errors_++;
  if (!want_verbose_errors) return;
  va_list args;
  va_start(args, format);
  write(want_stdout_errors ? Stream::out : Stream::err, format, args);
  va_end(args);
}

void Diagnostics::error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(Stream::err, format, args);
  va_end(args);
}

void Diagnostics::system_error(const char* format, ...) {
  met_system_error_ = true;
  va_list args;
  va_start(args, format);
  write(Stream::err, format, args);
  va_end(args);
}

std::string error_text(int error) {
  // The returned string copies the text before this local buffer goes away.
  char buffer[256];
  // The GNU form returns the text, which need not be in the buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace lodex::impl
