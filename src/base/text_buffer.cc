/*
 * Moves a TextBuffer's bytes to a larger or an exactly fitting block; pointers into the old block
 * end there.
 */
#include "base/text_buffer.h"

namespace lodex::impl {

void TextBuffer::grow(size_t needed) {
  // Doubles from at least 256: capacity 256 with 700 needed goes through 512 to 1024.
  size_t capacity = capacity_ < 256 ? 256 : capacity_ * 2;
  while (capacity < needed) capacity *= 2;
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_) memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = capacity;
}

void TextBuffer::shrink_to_fit() {
  if (size_ == capacity_) return;
  std::unique_ptr<char[]> fitted(size_ ? new char[size_] : nullptr);
  if (size_) memcpy(fitted.get(), data_.get(), size_);
  data_ = std::move(fitted);
  capacity_ = size_;
}

}  // namespace lodex::impl
