// A run of items that lives in memory owned elsewhere (a package record or
// an arena).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lodex::impl {

template <typename T>
class Span {
 public:
  Span() = default;
  Span(T* data, size_t size) : data_(data), size_(static_cast<uint32_t>(size)) {}

  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }
  T* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) const { return data_[i]; }
  T& back() const { return data_[size_ - 1]; }

 private:
  T* data_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace lodex::impl
