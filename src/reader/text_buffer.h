// A growing run of bytes that, unlike a std::string, is never filled with
// zeros as it grows: what is appended is copied once.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace lodex::impl {

class TextBuffer {
 public:
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  void shrink_to(size_t size) { size_ = size; }
  void pop_back() { --size_; }
  void push_back(char c) { *extend(1) = c; }
  void append(const char* text, size_t length) {
    char* at = extend(length);
    if (length) memcpy(at, text, length);
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  // Makes room for length more bytes at the end, and returns them.
  char* extend(size_t length) {
    if (size_ + length > capacity_) grow(size_ + length);
    char* at = data_.get() + size_;
    size_ += length;
    return at;
  }
  char* at(size_t offset) { return data_.get() + offset; }

 private:
  void grow(size_t needed);
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace lodex::impl
