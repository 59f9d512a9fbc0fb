// An open-addressing hash index from text keys to positions in an array the
// caller keeps. Each slot holds a key's hash and position, so a probe reads
// one small array and compares a key only when the hashes agree: lookups in
// tables of a hundred thousand names stay cheap.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class NameIndex {
 public:
  static constexpr uint32_t npos = UINT32_MAX;

  // The position of the key, or npos. key_at(position) gives the key stored
  // at a position.
  template <typename KeyAt>
  uint32_t find(std::string_view key, KeyAt key_at) const {
    if (slots_.empty()) return npos;
    const uint32_t hash = hash_of(key);
    for (size_t i = hash & mask(); slots_[i] != 0; i = (i + 1) & mask()) {
      const uint32_t position = static_cast<uint32_t>(slots_[i]) - 1;
      if (static_cast<uint32_t>(slots_[i] >> 32) == hash && key_at(position) == key) return position;
    }
    return npos;
  }

  // Adds a key that is not in the index yet.
  void insert(std::string_view key, uint32_t position) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    place(hash_of(key), position);
    count_++;
  }

  size_t size() const { return count_; }

 private:
  // FNV-1a: package names are short, and this is cheap for short keys.
  static uint32_t hash_of(std::string_view key) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  size_t mask() const { return slots_.size() - 1; }

  void place(uint32_t hash, uint32_t position) {
    size_t i = hash & mask();
    while (slots_[i] != 0) i = (i + 1) & mask();
    slots_[i] = (static_cast<uint64_t>(hash) << 32) | (static_cast<uint64_t>(position) + 1);
  }

  void grow() {
    std::vector<uint64_t> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, 0);
    for (uint64_t slot : old)
      if (slot != 0) place(static_cast<uint32_t>(slot >> 32), static_cast<uint32_t>(slot) - 1);
  }

  std::vector<uint64_t> slots_;  // 0: empty; else hash << 32 | (position + 1)
  size_t count_ = 0;
};
