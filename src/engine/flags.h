// Assembling the flags text over the requested packages and everything they
// require.
#pragma once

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
// Appends one flag as the flags text shows it (with the sysroot, if any).
void append_flag_text(const Engine& engine, const Flag& flag, std::string& text);

}  // namespace lodex::impl
