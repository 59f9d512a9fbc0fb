// SHA-256 (FIPS 180-4) of bytes given piece by piece, for the checksums of
// the files a bill of materials lists and the names derived from its
// content.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/io.h"

namespace lodex::inspect {

class Sha256 {
 public:
  Sha256();
  void update(const void* data, size_t size);
  void update(std::string_view text) { update(text.data(), text.size()); }
  // The digest of everything given; the object is used up.
  std::array<uint8_t, 32> finish();
  // The digest in lower-case hexadecimal.
  std::string finish_hex();

 private:
  void block(const uint8_t* data);
  std::array<uint32_t, 8> state_;
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes given
};

// The SHA-256 of the text in lower-case hexadecimal.
std::string sha256_hex(std::string_view text);

// The SHA-256 of the content of the file at path (its links followed), in
// lower-case hexadecimal, and (when sha1 is not null) its SHA-1; false with
// errno set when it is not a regular file or cannot be read. The file is
// opened, read and closed with io's calls.
bool sha256_of_file(const std::string& path, std::string& hex, std::string* sha1 = nullptr,
                    const lodex::impl::Io& io = lodex::impl::system_io());

}  // namespace lodex::inspect
