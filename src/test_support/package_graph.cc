/*
 * Makes packages in memory for tests. The contents of each package's record are kept in a map, and
 * each change to version or flags edits them and has remake() build and freeze a whole new record.
 * Requirement lists bypass this, as they belong to the package and not to its record.
 */
#include "test_support/package_graph.h"

namespace lodex::impl {

Package* PackageGraph::add(const std::string& key) {
  Package* package = arena_.make<Package>();
  package->key = arena_.store(key);
  package->key_length = static_cast<uint16_t>(key.size());
  // Makes the empty entry that remake() reads.
  contents_[package];
  remake(package);
  return package;
}

void PackageGraph::remake(Package* package) {
  const Contents& contents = contents_[package];
  PackageBuilder builder;
  builder.reset_without_file();
  if (contents.version) builder.version = builder.add_text(*contents.version);
  for (const auto& [type, arg] : contents.libs) builder.add_flag(builder.libs, type, arg);
  for (const auto& [type, arg] : contents.cflags) builder.add_flag(builder.cflags, type, arg);
  // Earlier records stay in the list too, so pointers into them hold as long as the graph does,
  // even after the package moves on to a new one.
  records_.push_back(builder.freeze());
  package->file = records_.back().get();
}

void PackageGraph::set_version(Package* package, const char* version) {
  Contents& contents = contents_[package];
  // Null removes the version, while "" sets an empty one.
  contents.version = version ? std::optional<std::string>(version) : std::nullopt;
  remake(package);
}

// Replaces both lists; leaving out private_pkgs empties the private one.
void PackageGraph::set_requirements(Package* package, const std::vector<Package*>& public_pkgs,
                                    const std::vector<Package*>& private_pkgs) {
  package->public_pkgs = arena_.make_array<Package*>(public_pkgs.size());
  for (size_t i = 0; i < public_pkgs.size(); ++i) package->public_pkgs[i] = public_pkgs[i];
  package->public_count = static_cast<uint32_t>(public_pkgs.size());
  package->private_pkgs = arena_.make_array<Package*>(private_pkgs.size());
  for (size_t i = 0; i < private_pkgs.size(); ++i) package->private_pkgs[i] = private_pkgs[i];
  package->private_count = static_cast<uint32_t>(private_pkgs.size());
}

// Replaces both flag lists and keeps the version.
void PackageGraph::set_flags(Package* package, const std::vector<std::pair<uint8_t, std::string>>& libs,
                             const std::vector<std::pair<uint8_t, std::string>>& cflags) {
  Contents& contents = contents_[package];
  contents.libs = libs;
  contents.cflags = cflags;
  remake(package);
}

}  // namespace lodex::impl
