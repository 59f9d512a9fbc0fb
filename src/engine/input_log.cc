#include "engine/input_log.h"

namespace lodex::impl {

void InputLog::add_file(const std::string& path, const FileStamp& stamp) {
  if (!on || !seen_.insert(path).second) return;
  files.push_back({path, stamp});
}

void InputLog::add_probe(size_t dir, std::string_view name) {
  if (!on) return;
  std::string key(1, '\0');  // no path holds a zero byte
  key += std::to_string(dir);
  key.push_back('/');
  key.append(name);
  if (!seen_.insert(std::move(key)).second) return;
  dirs[dir].probes.emplace_back(name);
}

}  // namespace lodex::impl
