/*
 * Describes the program itself as a package made from built-in texts and the engine's search path,
 * then enters it in the set under its key and in the list of packages.
 */
#include "engine/virtual_package.h"

#include "build_config.h"
#include "engine/engine.h"
#include "reader/package_builder.h"

namespace lodex::impl {

void add_virtual_lodex_package(Engine& engine, PackageSet& set) {
  PackageBuilder builder;
  builder.reset_without_file();
  builder.name = builder.add_text("lodex");
  builder.version = builder.add_text(LODEX_VERSION);
  builder.description = builder.add_text("lodex is a system for managing compile/link flags for libraries");
  builder.url = builder.add_text(LODEX_URL);
  builder.add_variable("lx_path", engine.builtin_search_path);
  set.own_files.push_back(builder.freeze());

  // The package only points at the frozen record; own_files holds it and must keep it as long as
  // the package is in use.
  Package* package = set.arena.make<Package>();
  package->file = set.own_files.back().get();
  KnownName& known = set.find_or_add("lodex");
  package->key = known.key;
  package->key_length = static_cast<uint16_t>(known.key_length);
  engine.diagnostics.debug_spew("Adding virtual 'lodex' package to list of known packages\n");
  known.package = package;
  set.packages.push_back(package);
}

}  // namespace lodex::impl
