/*
 * Writes package files into the test's temporary tree and points the engine at directories in it.
 * Files a package set should find at its start must be written before init(); restart() builds a
 * new engine and repeats init() with the remembered directories.
 */
#include "test_support/package_tree.h"

#include "engine/settings.h"

namespace lodex::impl {

std::string PackageTreeTest::add(const std::string& dir, const std::string& name,
                                 const std::string& content) {
  // A name of just ".lx" doesn't count as having the extension and becomes ".lx.lx".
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
  dirs_ = dirs;
  // An empty entry is passed on unchanged, not turned into the tree's root.
  for (const std::string& dir : dirs)
    add_search_dir(engine(), dir.empty() || dir[0] == '/' ? dir : path(dir));
  package_init(engine());
}

void PackageTreeTest::restart(const std::vector<std::string>& environment) {
  std::vector<const char*> entries;
  for (const std::string& entry : environment) entries.push_back(entry.c_str());
  // The null marks the end of the entries, which carry no count.
  entries.push_back(nullptr);
  start(Environment::from_entries(entries.data()));
  init(dirs_);
}

}  // namespace lodex::impl
