// The two streams of a run. What a run prints goes here, never to a process
// stream: either kept in memory, or handed to a writer as the program would
// write it (standard error at once, standard output when flushed).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lodex::impl {

enum class Stream { out, err };

// Takes the pieces of a run's output in order. Returns 0, or the error
// number when the bytes could not be written; a stream that failed once
// gets nothing more.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual int write(Stream stream, const char* data, size_t length) = 0;
};

class Output {
 public:
  // Without a writer the output is kept in memory (see text()).
  explicit Output(Writer* writer = nullptr);

  // Appends to a stream. Standard error is passed on at once; standard
  // output waits for flush() or a full buffer.
  void write(Stream stream, std::string_view text);
  // Passes on what standard output holds.
  void flush();
  // The text for a run that ran out of memory: needs no memory.
  void write_out_of_memory();

  // The first error number of each stream, 0 while it is fine.
  int error(Stream stream) const { return stream == Stream::out ? out_error_ : err_error_; }

  // In memory: everything written so far.
  const std::string& text(Stream stream) const { return stream == Stream::out ? out_ : err_; }
  std::string take(Stream stream);

 private:
  void pass(Stream stream, const char* data, size_t length);
  void keep(std::string& text, std::string_view piece);

  Writer* writer_;
  std::string out_;  // in memory: all of it; with a writer: what waits for a flush
  std::string err_;  // in memory only
  int out_error_ = 0;
  int err_error_ = 0;
};

}  // namespace lodex::impl
