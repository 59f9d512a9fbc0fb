// Checking a just-loaded package, and taking system directories out of its
// flags.
#pragma once

#include "engine/package.h"

namespace lodex::impl {

class Engine;

// Checks the package (fields, required versions, conflicts) and takes out
// flags naming system directories; a failure ends the run.
void verify_package(Engine& engine, Package* package);

}  // namespace lodex::impl
