#include "test_support/package_graph.h"

namespace lodex::impl {

Package* PackageGraph::add(const std::string& key) {
  Package* package = arena_.make<Package>();
  package->file = arena_.make<PackageFile>();
  package->key = arena_.store(key);
  return package;
}

void PackageGraph::set_version(Package* package, const char* version) {
  file_of(package)->version = version ? arena_.store(version) : nullptr;
}

void PackageGraph::set_requirements(Package* package, const std::vector<Package*>& public_pkgs,
                                    const std::vector<Package*>& private_pkgs) {
  package->public_pkgs = arena_.make_array<Package*>(public_pkgs.size());
  for (size_t i = 0; i < public_pkgs.size(); ++i) package->public_pkgs[i] = public_pkgs[i];
  package->public_count = static_cast<uint32_t>(public_pkgs.size());
  package->private_pkgs = arena_.make_array<Package*>(private_pkgs.size());
  for (size_t i = 0; i < private_pkgs.size(); ++i) package->private_pkgs[i] = private_pkgs[i];
  package->private_count = static_cast<uint32_t>(private_pkgs.size());
}

Span<const Flag> PackageGraph::flags(const std::vector<std::pair<uint8_t, std::string>>& items) {
  Flag* flags = arena_.make_array<Flag>(items.size());
  for (size_t i = 0; i < items.size(); ++i) flags[i] = {arena_.store(items[i].second), items[i].first};
  return Span<const Flag>(flags, items.size());
}

void PackageGraph::set_flags(Package* package, const std::vector<std::pair<uint8_t, std::string>>& libs,
                             const std::vector<std::pair<uint8_t, std::string>>& cflags) {
  package->libs = file_of(package)->libs = flags(libs);
  package->cflags = file_of(package)->cflags = flags(cflags);
}

}  // namespace lodex::impl
