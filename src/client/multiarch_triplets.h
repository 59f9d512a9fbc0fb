// The multiarch triplets of Debian's architectures (aarch64-linux-gnu for
// arm64, arm-linux-gnueabihf for armhf, ...): the target names that get a
// derived profile when no profile file names them.
#pragma once

#include <string_view>

namespace lodex::impl {

bool is_multiarch_triplet(std::string_view name);

}  // namespace lodex::impl
