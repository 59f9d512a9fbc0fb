// One compiler or linker argument of a package, and the kinds of flags.
#pragma once

#include <cstdint>
#include <string_view>

namespace lodex::impl {

// Flag type bits: the kind of one flag, or a set of kinds to print.
constexpr uint8_t FLAG_LIB = 1;        // a library to link: -lNAME
constexpr uint8_t FLAG_LIB_DIR = 2;        // a library directory: -LDIR
constexpr uint8_t FLAG_LIBS_OTHER = 4;    // any other linker argument
constexpr uint8_t FLAG_INCLUDE_DIR = 8;      // an include directory: -IDIR
constexpr uint8_t FLAG_CFLAGS_OTHER = 16; // any other compiler argument
constexpr uint8_t FLAGS_LIBS = FLAG_LIB | FLAG_LIB_DIR | FLAG_LIBS_OTHER;
constexpr uint8_t FLAGS_CFLAGS = FLAG_INCLUDE_DIR | FLAG_CFLAGS_OTHER;

// Stored escaped for a POSIX shell, as the flags text prints it.
struct Flag {
  const char* arg;  // the argument text, its prefix included
  uint32_t length;  // of arg
  uint8_t type;     // exactly one flag type bit

  std::string_view text() const { return {arg, length}; }
};

}  // namespace lodex::impl
