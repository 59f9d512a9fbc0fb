// Packages made by hand, without files: requirement graphs for the walks
// and flag assembly.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <map>
#include <optional>

#include "reader/package_builder.h"
#include "base/arena.h"
#include "engine/package.h"

namespace lodex::impl {

class PackageGraph {
 public:
  // A package with an empty record under the key.
  Package* add(const std::string& key);
  void set_version(Package* package, const char* version);
  // Its requirement lists: the public ones, and the private ones (which the
  // walks with private requirements visit first).
  void set_requirements(Package* package, const std::vector<Package*>& public_pkgs,
                        const std::vector<Package*>& private_pkgs = {});
  void set_flags(Package* package, const std::vector<std::pair<uint8_t, std::string>>& libs,
                 const std::vector<std::pair<uint8_t, std::string>>& cflags);

 private:
  // What a package's record says; the record is made anew from it.
  struct Contents {
    std::optional<std::string> version;
    std::vector<std::pair<uint8_t, std::string>> libs, cflags;
  };
  void remake(Package* package);

  Arena arena_;
  std::map<Package*, Contents> contents_;
  std::vector<PackageFilePtr> records_;
};

}  // namespace lodex::impl
