// A growing run of bytes that, unlike a std::string, is never filled with
// zeros as it grows: what is appended is copied once.
#pragma once

#include <cstddef>
#include <cstdint>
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
  void push_back(char c) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = c;
  }
  // The text may lie in this buffer itself (a value made of others).
  void append(const char* text, size_t length) {
    if (size_ + length > capacity_) {
      const char* base = data_.get();
      const bool inside = base != nullptr && text >= base && text < base + size_;
      const size_t offset = inside ? static_cast<size_t>(text - base) : 0;
      grow(size_ + length);
      if (inside) text = data_.get() + offset;
    }
    copy(data_.get() + size_, text, length);
    size_ += length;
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
  // Gives back the room beyond the bytes held.
  void shrink_to_fit();

  // Copies length bytes; the short texts of package files (names, versions,
  // flags) by two moves that may overlap, without a call.
  static void copy(char* to, const char* from, size_t length) {
    if (length > 16) {
      memcpy(to, from, length);
    } else if (length >= 8) {
      uint64_t head, tail;
      memcpy(&head, from, 8);
      memcpy(&tail, from + length - 8, 8);
      memcpy(to, &head, 8);
      memcpy(to + length - 8, &tail, 8);
    } else if (length >= 4) {
      uint32_t head, tail;
      memcpy(&head, from, 4);
      memcpy(&tail, from + length - 4, 4);
      memcpy(to, &head, 4);
      memcpy(to + length - 4, &tail, 4);
    } else if (length > 0) {
      to[0] = from[0];
      to[length / 2] = from[length / 2];
      to[length - 1] = from[length - 1];
    }
  }

 private:
  void grow(size_t needed);
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace lodex::impl
