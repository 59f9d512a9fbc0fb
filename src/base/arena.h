// Memory for many small records that all live as long as their owner: a
// package set's packages, keys and requirement lists. Nothing is freed on
// its own; everything goes with the arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lodex::impl {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* allocate(size_t size, size_t alignment = alignof(std::max_align_t)) {
    size_t offset = (alignment - reinterpret_cast<uintptr_t>(pos_) % alignment) % alignment;
    if (pos_ == nullptr || offset + size > static_cast<size_t>(end_ - pos_)) {
      grow(size + alignment);
      offset = (alignment - reinterpret_cast<uintptr_t>(pos_) % alignment) % alignment;
    }
    char* at = pos_ + offset;
    pos_ = at + size;
    return at;
  }

  // A new T, value-initialized. T must be trivially destructible: the arena
  // runs no destructors.
  template <typename T>
  T* make() {
    static_assert(std::is_trivially_destructible<T>::value, "arena records are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T();
  }

  template <typename T>
  T* make_array(size_t count) {
    static_assert(std::is_trivially_destructible<T>::value, "arena records are never destroyed");
    if (count == 0) return nullptr;
    T* items = static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
    for (size_t i = 0; i < count; ++i) new (items + i) T();
    return items;
  }

  // A zero-terminated copy of the text.
  const char* store(std::string_view text) {
    char* copy = static_cast<char*>(allocate(text.size() + 1, 1));
    if (!text.empty()) memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
  }

  size_t bytes() const { return total_; }

 private:
  void grow(size_t at_least) {
    size_t size = next_block_;
    if (next_block_ < kMaxBlock) next_block_ *= 2;
    if (size < at_least) size = at_least;
    // Not zeroed: pages are touched only as records fill them.
    blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
    pos_ = blocks_.back().get();
    end_ = pos_ + size;
    total_ += size;
  }

  static constexpr size_t kMaxBlock = 1 << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* pos_ = nullptr;
  char* end_ = nullptr;
  size_t next_block_ = 4096;
  size_t total_ = 0;
};

}  // namespace lodex::impl
