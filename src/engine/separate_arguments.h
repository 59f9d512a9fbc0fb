// The options of GCC and Clang that take their argument as the next word
// (`-isystem DIR`, `-Xlinker ARG`, `-framework NAME`, ...), as far as they
// belong in a package's Cflags or Libs. In the answer as data such an
// option and the word after it are one flag of two words, whatever the
// package file's fields did with them; a build tool that regroups or
// de-duplicates flags keeps each such pair together and in its place.
//
// The table is the one rule: lodex-inspect(1) lists the same options, and
// a consumer of lodex-inspect's JSON sees its effect in each flag's
// "words". (Options written with their argument in the same word, such as
// -I/usr/include or -Wl,--as-needed, are one word and not listed.)
#pragma once

#include <string_view>

namespace lodex::impl {

inline constexpr std::string_view kSeparateArgumentOptions[] = {
    // preprocessor: headers and include directories
    "-include", "-imacros", "-include-pch",
    "-isystem", "-idirafter", "-iquote", "-isysroot", "-imultilib",
    "-iprefix", "-iwithprefix", "-iwithprefixbefore", "-iframework", "-iwithsysroot",
    // handed on to a tool the driver runs
    "-Xpreprocessor", "-Xassembler", "-Xclang", "-mllvm", "-Xlinker",
    // the target
    "-arch", "-target",
    // the linker
    "-framework", "-weak_framework", "-z", "-u",
};

// Whether word is one of the options above: the next word is its argument.
constexpr bool takes_separate_argument(std::string_view word) {
  for (std::string_view option : kSeparateArgumentOptions)
    if (word == option) return true;
  return false;
}

}  // namespace lodex::impl
