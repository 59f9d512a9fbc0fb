// A variable's value for one package and over a list of packages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/package.h"

namespace lodex::impl {

class Engine;

// Globals first, then the package file's own variables, then the built-in
// "lxfiledir". Null when it is not defined. The value stays valid while
// the package and the run do.
const char* package_get_var(const Engine& engine, const PackageFile& file, std::string_view name);
// The values over a list of packages, each followed by one blank, less the
// last blank.
std::string packages_get_var(const Engine& engine, const std::vector<Package*>& packages,
                             std::string_view name);

}  // namespace lodex::impl
