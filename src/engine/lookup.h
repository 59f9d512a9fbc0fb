// Finding and loading packages by name or by file name: the uninstalled
// variant preferred, every requirement loaded, each package verified.
#pragma once

#include "engine/package.h"

namespace lodex::impl {

class Engine;

// Gets the package set ready: registers the virtual "lodex" package and,
// when the run traces its work, scans the search path. Later calls do
// nothing.
void package_init(Engine& engine);
// The loaded and verified package for a name or a package file name, or
// none. get_package reports a name that is not in the search path.
Package* get_package(Engine& engine, const char* name);
Package* get_package_quiet(Engine& engine, const char* name);

}  // namespace lodex::impl
