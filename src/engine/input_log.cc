/*
 * Keeps each file and each probe of a directory once: an index of list positions turns repeats
 * away, so the first record stands.
 */
#include "engine/input_log.h"

namespace lodex::impl {

void InputLog::add_file(const std::string& path, const FileStamp& stamp) {
  // The index is given the position the push below will fill.
  if (!on || !seen_files_.insert_new(path, static_cast<uint32_t>(files.size()),
                                     [this](uint32_t i) { return std::string_view(files[i].path); }))
    return;
  files.push_back({path, stamp});
}

void InputLog::add_probe(size_t dir, std::string_view name, Found found) {
  if (!on) return;
  if (seen_probes_.size() <= dir) seen_probes_.resize(dir + 1);
  NameIndex& seen = seen_probes_[dir];
  std::vector<Probe>& probes = dirs[dir].probes;
  if (!seen.insert_new(name, static_cast<uint32_t>(probes.size()), [&probes](uint32_t i) { return probes[i].name; }))
    return;
  // The view must point at the arena's copy.
  probes.push_back({std::string_view(names_.store(name), name.size()), found});
}

}  // namespace lodex::impl
