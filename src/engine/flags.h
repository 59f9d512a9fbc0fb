// Assembling the flags text over the requested packages and everything they
// require.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/package.h"

namespace lodex::impl {

class Engine;

// One flag of a flags text, and the package it came from.
struct FlagOf {
  const Flag* flag;
  const Package* package;
};

// The merged, ordered and thinned flags of the given types over the packages
// and everything they require. With flags, also hands out the flags the text
// is made of, in its order.
std::string packages_get_flags(Engine& engine, const std::vector<Package*>& packages,
                               uint8_t types, std::vector<FlagOf>* flags = nullptr);
// Whether the sysroot goes into a flag, after its "-I" or "-L": a directory
// flag's. The flags text and the flag's words both follow it.
inline bool takes_sysroot(const Flag& flag) { return flag.type == FLAG_LIB_DIR || flag.type == FLAG_INCLUDE_DIR; }
// The room a flag takes in a flags text, with a sysroot of that many bytes
// and the blank after it.
inline size_t text_room(const Flag& flag, size_t sysroot_length) {
  return flag.length + 1 + (takes_sysroot(flag) ? sysroot_length : 0);
}
// Appends one flag as the flags text shows it (with the sysroot, if any).
void append_flag_text(const Engine& engine, const Flag& flag, std::string& text);

}  // namespace lodex::impl
