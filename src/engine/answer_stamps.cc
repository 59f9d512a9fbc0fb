#include "engine/answer_stamps.h"

namespace lodex::impl {

void AnswerStamps::note(const std::string& path, const FileStamp& stamp) {
  // A stamp that stat could not give (-1) proves nothing either.
  if (stamp.error == -1 || stamp.recent(trusted_before_ns)) trusted = false;
  inputs.add(path, stamp);
}

}  // namespace lodex::impl
