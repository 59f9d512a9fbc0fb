// What a variable name stands for in a package, in the one order every
// reader of variables uses: a global variable (built-in or defined by the
// caller), else the package file's own, else the built-in "lxfiledir" (the
// directory of the file).
//
// A value is a view of a zero-terminated text; a view whose data() is null
// says that the name stands for nothing (a defined value, even the empty
// one, always points somewhere).
#pragma once

#include <string_view>

#include "reader/global_variables.h"

namespace lodex::impl {

inline bool is_defined(std::string_view value) { return value.data() != nullptr; }

// own(name) gives the file's own variable, or a view with a null data();
// file_dir may be null (a package without a file).
template <typename OwnVariable>
std::string_view variable_in_scope(const GlobalVariables& globals, OwnVariable own, std::string_view file_dir,
                                   std::string_view name) {
  if (const std::string_view global = globals.value(name); is_defined(global)) return global;
  if (const std::string_view value = own(name); is_defined(value)) return value;
  if (name == "lxfiledir") return file_dir;
  return {};
}

}  // namespace lodex::impl
