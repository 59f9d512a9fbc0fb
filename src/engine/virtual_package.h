// The virtual package "lodex", which describes the program itself and is
// in every package set from the start.
#pragma once

namespace lodex::impl {

class Engine;
class PackageSet;

void add_virtual_lodex_package(Engine& engine, PackageSet& set);

}  // namespace lodex::impl
