#include "engine/answer_stamps.h"

#include <algorithm>

namespace lodex::impl {

void AnswerStamps::note(const std::string& path, const FileStamp& stamp) {
  // A stamp that stat could not give (-1) proves nothing either.
  if (stamp.error == -1 || stamp.recent(trusted_before_ns)) trusted = false;
  inputs.push_back({path, stamp});
}

void AnswerStamps::settle() {
  std::vector<uint32_t> order(inputs.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
    const int compared = inputs[a].path.compare(inputs[b].path);
    return compared != 0 ? compared < 0 : a < b;
  });
  std::vector<RecordInput> settled;
  settled.reserve(inputs.size());
  for (uint32_t i : order) {
    RecordInput& input = inputs[i];
    if (!settled.empty() && settled.back().path == input.path) {
      if (settled.back().stamp != input.stamp) trusted = false;
      continue;
    }
    settled.push_back(std::move(input));
  }
  inputs = std::move(settled);
}

}  // namespace lodex::impl
