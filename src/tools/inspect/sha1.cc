/*
 * Computes SHA-1 over input that arrives in pieces of any size. update passes whole 64-byte blocks
 * to block, which folds them into state_, and keeps the rest in buffer_ for the next call.
 * finish_hex sends its padding through update too, so it changes the state and must come last.
 */
#include "tools/inspect/sha1.h"

#include <algorithm>
#include <cstring>

#include "base/hex.h"

namespace lodex::inspect {

namespace {

// n must lie between 1 and 31, as a shift by 32 is undefined.
inline uint32_t rotate_left(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

Sha1::Sha1() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0} {}

void Sha1::block(const uint8_t* data) {
  uint32_t w[80];
  // Big-endian whatever the host: 61 62 63 80 gives 0x61626380.
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(data[4 * i]) << 24 | uint32_t(data[4 * i + 1]) << 16 | uint32_t(data[4 * i + 2]) << 8 |
           uint32_t(data[4 * i + 3]);
  for (int i = 16; i < 80; ++i) w[i] = rotate_left(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5a827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ed9eba1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8f1bbcdc;
    } else {
      f = b ^ c ^ d;
      k = 0xca62c1d6;
    }
    const uint32_t t = rotate_left(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotate_left(b, 30);
    b = a;
    a = t;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

// With 10 bytes buffered and 100 arriving, 54 complete a block and 46 stay buffered.
void Sha1::update(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  length_ += size;
  if (buffered_ > 0) {
    const size_t take = std::min(size, sizeof buffer_ - buffered_);
    memcpy(buffer_ + buffered_, bytes, take);
    buffered_ += take;
    bytes += take;
    size -= take;
    if (buffered_ < sizeof buffer_) return;
    block(buffer_);
    buffered_ = 0;
  }
  for (; size >= 64; bytes += 64, size -= 64) block(bytes);
  if (size > 0) memcpy(buffer_, bytes, size);
  buffered_ = size;
}

std::string Sha1::finish_hex() {
  // Taken before the padding, which update adds to length_ as well. After 3 bytes, 0x80 and 52
  // zeros reach 56, and the length fills the block; after 60, the padding runs into a second
  // block.
  const uint64_t bits = length_ * 8;
  const uint8_t one = 0x80, zero = 0;
  update(&one, 1);
  while (buffered_ != 56) update(&zero, 1);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  update(length, 8);
  std::string hex;
  for (uint32_t word : state_)
    for (int shift = 28; shift >= 0; shift -= 4) hex.push_back(lodex::impl::kHexDigits[(word >> shift) & 15]);
  return hex;
}

std::string sha1_hex(std::string_view text) {
  Sha1 hash;
  hash.update(text);
  return hash.finish_hex();
}

}  // namespace lodex::inspect
