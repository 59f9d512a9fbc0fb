// A fixture with a temporary tree of package files and a search path over
// some of its directories.
#pragma once

#include <string>
#include <vector>

#include "engine/lookup.h"
#include "engine/package.h"
#include "test_support/engine_fixture.h"
#include "test_support/temp_dir.h"

namespace lodex::impl {

class PackageTreeTest : public EngineTest {
 protected:
  // Writes DIR/NAME.lx (DIR/NAME when the name ends in ".lx") and returns
  // its path.
  std::string add(const std::string& dir, const std::string& name, const std::string& content);
  // Writes a minimal valid package with extra lines.
  std::string add_package(const std::string& dir, const std::string& name,
                          const std::string& extra = "", const std::string& version = "1.0");
  // Searches the given directories (relative to the tree, or absolute) and
  // gets the package set ready.
  void init(const std::vector<std::string>& dirs);
  // Starts a fresh run on the same search directories, with the system
  // directories of this environment ("NAME=VALUE" entries).
  void restart(const std::vector<std::string>& environment = {});
  std::string path(const std::string& relative) const { return tree.path() + "/" + relative; }

  Package* get(const std::string& name) { return get_package(engine(), name.c_str()); }
  Package* get_quiet(const std::string& name) { return get_package_quiet(engine(), name.c_str()); }

  TempDir tree;

 private:
  std::vector<std::string> dirs_;
};

}  // namespace lodex::impl
