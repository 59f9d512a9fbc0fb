// Finding and loading packages by name or by file name: the uninstalled
// variant preferred, every requirement loaded, each package verified.
#pragma once

#include "engine/package.h"

namespace lodex::impl {

class Engine;

// Gets the package set ready: subscribes the observers of the search
// itself (Engine::watch_search) and, when they watch the whole search (the
// trace), makes the set now, scanning the search path. Later calls do
// nothing.
void package_init(Engine& engine);
// The loaded and verified package for a name or a package file name, or
// none. get_package reports a name that is not in the search path.
Package* get_package(Engine& engine, const char* name);
Package* get_package_quiet(Engine& engine, const char* name);

}  // namespace lodex::impl
