/*
 * Gathers what a run prints. Without a writer, write() grows one string per stream; with one,
 * error text goes straight to pass() and output text waits in out_ for flush(). pass() keeps a
 * stream's first error and from then on drops what that stream is given.
 */
#include "base/output.h"

#include <cstring>

namespace lodex::impl {

namespace {

constexpr size_t kFlushSize = 64 * 1024;
constexpr char kOutOfMemory[] = "Out of memory\n";
// In memory, standard error always has room for the out-of-memory message.
constexpr size_t kSpare = sizeof kOutOfMemory;

}  // namespace

Output::Output(Writer* writer) : writer_(writer) {
  if (!writer_) err_.reserve(256);
}

void Output::keep(std::string& text, std::string_view piece) {
  // Capacity at least doubles, so many small pieces cost few copies. With err_ at 250 of 256
  // bytes, a piece of 10 wants 250 + 10 + 15 = 275 and reserves 512.
  const size_t wanted = text.size() + piece.size() + (&text == &err_ ? kSpare : 0);
  if (wanted > text.capacity()) text.reserve(wanted > 2 * text.capacity() ? wanted : 2 * text.capacity());
  text.append(piece);
}

void Output::pass(Stream stream, const char* data, size_t length) {
  int& error = stream == Stream::out ? out_error_ : err_error_;
  if (error != 0 || length == 0) return;
  error = writer_->write(stream, data, length);
}

void Output::write(Stream stream, std::string_view text) {
  if (!writer_) {
    keep(stream == Stream::out ? out_ : err_, text);
    return;
  }
  if (stream == Stream::err) {
    pass(Stream::err, text.data(), text.size());
    return;
  }
  if (out_error_ != 0) return;
  // With 60000 bytes held, 6000 more exceed 65536: the held text goes out first, which keeps the
  // order, and the 6000 start a new batch.
  if (out_.size() + text.size() > kFlushSize) {
    flush();
    if (text.size() > kFlushSize) {
      pass(Stream::out, text.data(), text.size());
      return;
    }
  }
  out_.append(text);
}

void Output::flush() {
  if (!writer_ || out_.empty()) return;
  pass(Stream::out, out_.data(), out_.size());
  out_.clear();
}

void Output::write_out_of_memory() {
  if (writer_) {
    pass(Stream::err, kOutOfMemory, sizeof kOutOfMemory - 1);
  } else if (err_.capacity() - err_.size() >= sizeof kOutOfMemory - 1) {
    err_.append(kOutOfMemory);
  }
}

std::string Output::take(Stream stream) {
  std::string taken;
  taken.swap(stream == Stream::out ? out_ : err_);
  return taken;
}

}  // namespace lodex::impl
