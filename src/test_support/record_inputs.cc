/*
 * Walks a record's inputs in order, stopping at the first that differs from its stamp.
 */
#include "test_support/record_inputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

namespace lodex::impl {

// errno is read only after a failure, since success need not reset it.
int stat_or_error(const char* path, struct stat* info) { return ::stat(path, info) == 0 ? 0 : errno; }

bool inputs_unchanged(const RecordInputs& inputs) {
  std::string_view bytes = inputs.bytes();
  for (uint32_t i = 0; i < inputs.count(); ++i) {
    FileStamp stamp;
    const std::string_view path = next_input(bytes, stamp);
    char name[4096];
    if (!input_unchanged(path, stamp, stat_or_error, name, sizeof name)) return false;
  }
  return true;
}

}  // namespace lodex::impl
