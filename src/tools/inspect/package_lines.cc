#include "tools/inspect/package_lines.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/diagnostics.h"
#include "base/output.h"
#include "base/run_ended.h"
#include "base/text.h"
#include "reader/file_reader.h"
#include "reader/line_reader.h"

namespace lodex::inspect {

namespace {

using lodex::impl::AnswerModel;

int64_t nanoseconds(const timespec& time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }

// Whether the open file is the one the run read.
bool same_file(const struct stat& info, const AnswerModel::InputFile& recorded) {
  return recorded.exists && uint64_t(info.st_dev) == recorded.dev && uint64_t(info.st_ino) == recorded.ino &&
         int64_t(info.st_size) == recorded.size && nanoseconds(info.st_mtim) == recorded.mtime_ns &&
         nanoseconds(info.st_ctim) == recorded.ctime_ns;
}

}  // namespace

PackageLines::PackageLines(const AnswerModel& model, const lodex::impl::Io& io) : model_(model), io_(io) {
  if (model.globals.empty()) {
    for (const auto& [name, value] : lodex::impl::builtin_globals(std::nullopt, std::nullopt))
      globals_.define(name, value);
  } else {
    for (const auto& [name, value] : model.globals) globals_.define(name, value);
  }
  recorded_.reserve(model.input_files.size());
  for (const AnswerModel::InputFile& input : model.input_files) recorded_.emplace(input.path, &input);
}

PackageLines::File& PackageLines::file(const std::string& path) {
  std::unique_ptr<File>& slot = files_[path];
  if (slot) return *slot;
  slot = std::make_unique<File>();
  File& file = *slot;
  // Read with the system's calls: the C++ streams would bring their
  // locales, whose start-up every run of the program would pay.
  const int fd = lodex::impl::open_for_reading(io_, path.c_str(), false);
  if (fd < 0) return file;
  struct stat info;
  const bool known = io_.fstat(fd, &info) == 0;
  file.opened = lodex::impl::read_to_end(io_, fd, file.bytes, known ? &info : nullptr);
  lodex::impl::close_fd(io_, fd);
  if (!file.opened) {
    file.bytes.clear();
    return file;
  }
  const auto recorded = recorded_.find(path);
  file.same = known && recorded != recorded_.end() && same_file(info, *recorded->second);
  index(file);
  return file;
}

// The logical lines, as the reader cuts them, and the first line of each
// field.
void PackageLines::index(File& file) const {
  std::string bytes = file.bytes;  // read_one_line may write into what it reads
  lodex::impl::ByteSource source{bytes.data(), bytes.data() + bytes.size()};
  std::string scratch;
  std::string_view line;
  int number = 1;
  for (;;) {
    const size_t before = static_cast<size_t>(source.pos - bytes.data());
    if (!lodex::impl::read_one_line(source, scratch, line)) break;
    const size_t after = static_cast<size_t>(source.pos - bytes.data());
    file.lines.push_back({number, after});
    lodex::impl::LineParts parts;
    if (lodex::impl::split_line(line.data(), parts) && parts.separator == ':')
      file.fields.emplace(std::string(parts.keyword), number);
    number += static_cast<int>(std::count(file.bytes.begin() + before, file.bytes.begin() + after, '\n'));
  }
}

int PackageLines::field_line(const std::string& path, std::string_view field) {
  const File& found = file(path);
  if (!found.same) return 0;
  const auto line = found.fields.find(std::string(field));
  return line == found.fields.end() ? 0 : line->second;
}

bool PackageLines::takes(const File& file, const std::string& path, size_t length, std::string* messages,
                         std::optional<std::string>* version) const {
  lodex::impl::Output output;
  lodex::impl::Diagnostics diagnostics(output);
  diagnostics.want_verbose_errors = messages != nullptr;
  lodex::impl::Reader reader(diagnostics, globals_, io_);
  std::string content = file.bytes.substr(0, length);
  bool taken = false;
  try {
    lodex::impl::PackageFilePtr parsed = lodex::impl::parse_package_bytes(
        reader, content, path.c_str(), lodex::impl::ReaderSwitches::every_line(), nullptr);
    taken = parsed != nullptr;
    if (parsed && version && parsed->version) *version = std::string(parsed->version);
  } catch (const lodex::impl::RunEnded&) {
  }
  if (messages) *messages += output.text(lodex::impl::Stream::err);
  return taken;
}

const PackageLines::Reading& PackageLines::reading(const std::string& path) {
  File& found = file(path);
  if (found.reading) return *found.reading;
  Reading& reading = found.reading.emplace();
  reading.opened = found.opened;
  if (!found.opened) return reading;
  std::string messages;
  if (takes(found, path, found.bytes.size(), &messages, &reading.version)) return reading;
  reading.refused = true;
  reading.problem = messages.substr(0, messages.find('\n'));
  if (!found.same) return reading;
  // The line refused is the first whose logical lines up to it the reader
  // refuses: what it refuses it refuses line by line, as it comes.
  size_t low = 0, high = found.lines.size();  // the first `high` lines are refused, the first `low` taken
  if (high == 0) return reading;
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    if (takes(found, path, found.lines[middle - 1].end, nullptr, nullptr))
      low = middle;
    else
      high = middle;
  }
  reading.line = found.lines[high - 1].number;
  return reading;
}

}  // namespace lodex::inspect
