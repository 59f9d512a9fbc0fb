// SHA-1 (FIPS 180-4) of bytes given piece by piece: SPDX 2.3 asks every
// file it lists for a SHA-1 checksum beside any other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lodex::inspect {

class Sha1 {
 public:
  Sha1();
  void update(const void* data, size_t size);
  void update(std::string_view text) { update(text.data(), text.size()); }
  // The digest in lower-case hexadecimal; the object is used up.
  std::string finish_hex();

 private:
  void block(const uint8_t* data);
  std::array<uint32_t, 5> state_;
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  uint64_t length_ = 0;
};

std::string sha1_hex(std::string_view text);

}  // namespace lodex::inspect
