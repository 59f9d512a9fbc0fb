// What a variable name stands for in a package, in the one order every
// reader of variables uses: a global variable (built-in or defined by the
// caller), else the package file's own, else the built-in "lxfiledir" (the
// directory of the file).
#pragma once

#include <string_view>

#include "reader/global_variables.h"

namespace lodex::impl {

// own(name) gives the file's own variable or null; file_dir may be null
// (a package without a file). Null when the name stands for nothing.
template <typename OwnVariable>
const char* variable_in_scope(const GlobalVariables& globals, OwnVariable own, const char* file_dir,
                              std::string_view name) {
  if (const char* global = globals.lookup(name)) return global;
  if (const char* value = own(name)) return value;
  if (name == "lxfiledir") return file_dir;
  return nullptr;
}

}  // namespace lodex::impl
