// --list-all: one line per package the scan of the search path finds.
#pragma once

namespace lodex::impl {

class Engine;

struct ListedPackage {
  const char* key;
  const char* name;
  const char* description;
};
using ListVisitor = void (*)(void* context, const ListedPackage& package);

// Prints one line per package file found in the search path; with a
// visitor, also hands it each listed package.
void print_package_list(Engine& engine, ListVisitor visitor = nullptr, void* context = nullptr);

}  // namespace lodex::impl
