// The directories GNU ld searches for -lNAME after those of the -L options
// (its SEARCH_DIR list), as Debian builds it: for a multiarch triplet its
// multiarch directories, local ones first, then the usual ones, then the
// cross-linker's own. lodex does not ask a linker: the list is written out
// here, for Debian's ld of each triplet, and for no triplet the directories
// every GNU ld on Linux has.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lodex::impl {

// For x86_64-linux-gnu (as `ld --verbose | grep SEARCH_DIR` says):
//   /usr/local/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu
//   /usr/lib/x86_64-linux-gnu64 /usr/local/lib64 /lib64 /usr/lib64
//   /usr/local/lib /lib /usr/lib /usr/x86_64-linux-gnu/lib64 /usr/x86_64-linux-gnu/lib
// For another triplet T the same without the lib64 ones (aarch64-linux-gnu,
// arm-linux-gnueabihf, ...). For no triplet (""): /usr/local/lib /lib /usr/lib.
std::vector<std::string> linker_default_dirs(std::string_view triplet);

}  // namespace lodex::impl
