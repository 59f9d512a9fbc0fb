/*
 * Moves a buffer's bytes to a larger block, so earlier pointers into it dangle.
 */
#include "reader/text_buffer.h"

namespace lodex::impl {

void TextBuffer::grow(size_t needed) {
  // From 256, a need of 1000 gives 1024.
  size_t capacity = capacity_ < 256 ? 256 : capacity_ * 2;
  while (capacity < needed) capacity *= 2;
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_) memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = capacity;
}

}  // namespace lodex::impl
