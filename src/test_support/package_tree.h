// A fixture with a temporary tree of package files and a search path over
// some of its directories.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pkg/pkg.h"
#include "test_support/engine_fixture.h"
#include "test_support/temp_dir.h"

class ScopedEnv;

class PackageTreeTest : public EngineTest {
 protected:
  PackageTreeTest();
  ~PackageTreeTest() override;
  void TearDown() override;

  // Writes DIR/NAME.lx (DIR/NAME when the name ends in ".lx") and returns
  // its path.
  std::string add(const std::string& dir, const std::string& name, const std::string& content);
  // Writes a minimal valid package with extra lines.
  std::string add_package(const std::string& dir, const std::string& name,
                          const std::string& extra = "", const std::string& version = "1.0");
  // Searches the given directories (relative to the tree, or absolute) and
  // scans them.
  void init(const std::vector<std::string>& dirs);
  std::string path(const std::string& relative) const { return tree.path() + "/" + relative; }

  TempDir tree;

 private:
  // The variables verification reads, unset unless a test sets them.
  std::vector<std::unique_ptr<ScopedEnv>> cleared_env_;
};

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();

 private:
  std::string name_;
  bool had_;
  std::string old_;
};
