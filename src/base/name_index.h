// An open-addressing hash index from text keys to positions in an array the
// caller keeps. Each slot holds a key's hash and position, so a probe reads
// one small array and compares a key only when the hashes agree: lookups in
// tables of a hundred thousand names stay cheap.
//
// The slots are a plain array, so an index can also be laid out once inside
// a record that never changes (name_index::place and name_index::find).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/span.h"
#include "base/text.h"

namespace lodex::impl {

namespace name_index {

constexpr uint32_t npos = UINT32_MAX;

// Package and variable names are short: they are hashed eight bytes at a
// time, the last (or only) word made of two loads that may overlap, each
// word mixed in by a multiplication; a last mixing (as in splitmix64)
// spreads every byte into the low bits that pick a slot.
inline uint32_t hash_of(std::string_view key) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(key.data());
  size_t n = key.size();
  constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
  uint64_t h = n * kMultiplier;
  auto mix = [&h](uint64_t word) {
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  };
  for (; n > 8; p += 8, n -= 8) {
    uint64_t word;
    memcpy(&word, p, 8);
    mix(word);
  }
  uint64_t word = 0;
  if (n >= 4) {
    uint32_t first, last;
    memcpy(&first, p, 4);
    memcpy(&last, p + n - 4, 4);
    word = static_cast<uint64_t>(first) << 32 | last;
  } else if (n > 0) {
    word = static_cast<uint64_t>(p[0]) << 16 | static_cast<uint64_t>(p[n / 2]) << 8 | p[n - 1];
  }
  mix(word);
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
  return static_cast<uint32_t>(h ^ (h >> 31));
}

// The number of slots for count keys: a power of two, at most half full.
inline size_t slots_for(size_t count) {
  size_t size = 16;
  while (size < count * 2) size *= 2;
  return size;
}

// Slot: 0 when empty, else hash << 32 | (position + 1).
inline void place(uint64_t* slots, size_t size, uint32_t hash, uint32_t position) {
  const size_t mask = size - 1;
  size_t i = hash & mask;
  while (slots[i] != 0) i = (i + 1) & mask;
  slots[i] = (static_cast<uint64_t>(hash) << 32) | (static_cast<uint64_t>(position) + 1);
}

// The position of a key whose hash the caller has, or npos.
template <typename KeyAt>
uint32_t find_hashed(const uint64_t* slots, size_t size, uint32_t hash, std::string_view key, KeyAt key_at) {
  if (size == 0) return npos;
  const size_t mask = size - 1;
  for (size_t i = hash & mask; slots[i] != 0; i = (i + 1) & mask) {
    const uint32_t position = static_cast<uint32_t>(slots[i]) - 1;
    if (static_cast<uint32_t>(slots[i] >> 32) == hash && same_text(key_at(position), key)) return position;
  }
  return npos;
}

template <typename KeyAt>
uint32_t find(const uint64_t* slots, size_t size, std::string_view key, KeyAt key_at) {
  return size == 0 ? npos : find_hashed(slots, size, hash_of(key), key, key_at);
}

}  // namespace name_index

// An index that grows as keys are added.
class NameIndex {
 public:
  static constexpr uint32_t npos = name_index::npos;

  // The position of the key, or npos. key_at(position) gives the key stored
  // at a position.
  template <typename KeyAt>
  uint32_t find(std::string_view key, KeyAt key_at) const {
    return name_index::find(slots_.data(), slots_.size(), key, key_at);
  }

  // The same for a key whose hash the caller has.
  template <typename KeyAt>
  uint32_t find_hashed(uint32_t hash, std::string_view key, KeyAt key_at) const {
    return name_index::find_hashed(slots_.data(), slots_.size(), hash, key, key_at);
  }

  // Adds a key that is not in the index yet.
  void insert(std::string_view key, uint32_t position) { insert_hashed(name_index::hash_of(key), position); }
  void insert_hashed(uint32_t hash, uint32_t position) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    name_index::place(slots_.data(), slots_.size(), hash, position);
    count_++;
  }

  // Adds the key at position unless an equal key is there already (the
  // keys at the other positions are asked of key_at); whether it was added.
  template <typename KeyAt>
  bool insert_new(std::string_view key, uint32_t position, KeyAt key_at) {
    const uint32_t hash = name_index::hash_of(key);
    if (find_hashed(hash, key, key_at) != npos) return false;
    insert_hashed(hash, position);
    return true;
  }

  size_t size() const { return count_; }
  // Makes room for count keys in all, so that adding them does not grow the
  // slots step by step.
  void reserve(size_t count) {
    if (count * 2 > slots_.size()) rehash(name_index::slots_for(count));
  }
  // Forgets every key; the memory is kept for the next ones.
  void clear() {
    slots_.clear();
    count_ = 0;
  }

 private:
  void grow() { rehash(slots_.empty() ? 16 : slots_.size() * 2); }
  void rehash(size_t size) {
    std::vector<uint64_t> old;
    old.swap(slots_);
    slots_.assign(size, 0);
    for (uint64_t slot : old)
      if (slot != 0)
        name_index::place(slots_.data(), slots_.size(), static_cast<uint32_t>(slot >> 32),
                          static_cast<uint32_t>(slot) - 1);
  }

  std::vector<uint64_t> slots_;
  size_t count_ = 0;
};

}  // namespace lodex::impl
