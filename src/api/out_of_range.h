// The one text every accessor of the C API gives for a NULL output or an
// index out of range: "", at an address no other text of the library has,
// so that a caller can tell it from a present empty text and from NULL (an
// absent one). lodex_out_of_range() hands it out.
#pragma once

namespace lodex::impl {

// A named array, not a literal: the linker never merges it with another "".
inline constexpr char kOutOfRange[1] = {'\0'};

}  // namespace lodex::impl
