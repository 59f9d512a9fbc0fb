#include "engine/input_log.h"

namespace lodex::impl {

void InputLog::add_file(const std::string& path, const FileStamp& stamp) {
  if (!on) return;
  const uint32_t hash = name_index::hash_of(path);
  if (seen_files_.find_hashed(hash, path, [this](uint32_t i) { return std::string_view(files[i].path); }) !=
      NameIndex::npos)
    return;
  files.push_back({path, stamp});
  seen_files_.insert_hashed(hash, static_cast<uint32_t>(files.size() - 1));
}

void InputLog::add_probe(size_t dir, std::string_view name, Found found) {
  if (!on) return;
  if (seen_probes_.size() <= dir) seen_probes_.resize(dir + 1);
  NameIndex& seen = seen_probes_[dir];
  std::vector<Probe>& probes = dirs[dir].probes;
  const uint32_t hash = name_index::hash_of(name);
  if (seen.find_hashed(hash, name, [&probes](uint32_t i) { return probes[i].name; }) != NameIndex::npos) return;
  probes.push_back({std::string_view(names_.store(name), name.size()), found});
  seen.insert_hashed(hash, static_cast<uint32_t>(probes.size() - 1));
}

}  // namespace lodex::impl
