#include "engine/input_log.h"

namespace lodex::impl {

void InputLog::add_file(const std::string& path, const FileStamp& stamp) {
  if (!on || !seen_files_.insert(path).second) return;
  files.push_back({path, stamp});
}

void InputLog::add_probe(size_t dir, std::string_view name, Found found) {
  if (!on) return;
  if (seen_probes_.size() <= dir) seen_probes_.resize(dir + 1);
  std::unordered_set<std::string_view>& seen = seen_probes_[dir];
  if (seen.count(name)) return;
  std::deque<Probe>& probes = dirs[dir].probes;
  probes.push_back({std::string(name), found});
  seen.insert(probes.back().name);
}

}  // namespace lodex::impl
