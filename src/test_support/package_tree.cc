#include "test_support/package_tree.h"

#include <cstdlib>

PackageTreeTest::PackageTreeTest() {
  for (const char* name : {"LODEX_SYSTEM_INCLUDE_PATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH",
                           "LODEX_ALLOW_SYSTEM_CFLAGS", "LODEX_SYSTEM_LIBRARY_PATH",
                           "LODEX_ALLOW_SYSTEM_LIBS"})
    cleared_env_.push_back(std::make_unique<ScopedEnv>(name, nullptr));
}

PackageTreeTest::~PackageTreeTest() = default;

void PackageTreeTest::TearDown() {
  reset_package_set();
  EngineTest::TearDown();
}

std::string PackageTreeTest::add(const std::string& dir, const std::string& name,
                                 const std::string& content) {
  const bool has_extension = name.size() > 3 && name.compare(name.size() - 3, 3, ".lx") == 0;
  return tree.write(dir + "/" + name + (has_extension ? "" : ".lx"), content);
}

std::string PackageTreeTest::add_package(const std::string& dir, const std::string& name,
                                         const std::string& extra, const std::string& version) {
  return add(dir, name,
             "Name: " + name + "\nVersion: " + version + "\nDescription: the " + name +
                 " package\n" + extra);
}

void PackageTreeTest::init(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) add_search_dir((dir.empty() || dir[0] == '/' ? dir : path(dir)).c_str());
  package_init();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}
