/*
 * Finds the line a field starts on, and the line the reader refuses, in files that a run has
 * already read. Both questions go through one cache entry per path, which is filled on first use:
 * the bytes are read, compared with the stamp the run recorded, and cut into logical lines. The
 * field question is answered from that index. The other one parses the whole file and, if it is
 * refused, parses ever closer prefixes of it, whose ends come from the same index.
 */
#include "tools/inspect/package_lines.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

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

PackageLines::PackageLines(const AnswerModel& model, const lodex::impl::Io& io) : io_(io) {
  if (model.globals.empty())
    globals_ = lodex::impl::default_global_variables();
  else
    for (const auto& [name, value] : model.globals) globals_.define(name, value);
  recorded_.reserve(model.input_files.size());
  // The keys are views of the model's own paths and the values point into it, so the model's input
  // files must stay in place.
  for (const AnswerModel::InputFile& input : model.input_files) recorded_.emplace(input.path, &input);
}

int PackageLines::open_file(const std::string& path) {
  const size_t slash = path.rfind('/');
  // Without a slash, or with only the leading one, there is no directory part to open.
  if (slash == std::string::npos || slash == 0) return lodex::impl::open_for_reading(io_, path.c_str(), false);
  // The files of a chain are mostly in one directory: the last one is
  // found again without a look-up.
  const std::string_view dir_path = std::string_view(path).substr(0, slash);
  if (!last_dir_ || last_dir_->first != dir_path) {
    // A directory that failed to open keeps its entry with fd -1, so it is not tried again and its
    // files are opened by their full path.
    const auto [slot, added] = dirs_.try_emplace(std::string(dir_path));
    Directory& dir = slot->second;
    if (added) {
      dir.io = &io_;
      do
        dir.fd = io_.open(slot->first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
      while (dir.fd < 0 && errno == EINTR);
    }
    // Elements of an unordered_map stay where they are when it rehashes, so this pointer outlives
    // later insertions.
    last_dir_ = &*slot;
  }
  const Directory& dir = last_dir_->second;
  if (dir.fd < 0) return lodex::impl::open_for_reading(io_, path.c_str(), false);
  // For /usr/lib/a.pc the slash is at 8, the directory is /usr/lib and the name in it is a.pc.
  const lodex::impl::NameInDir in_dir{dir.fd, last_dir_->first, path.c_str() + slash + 1};
  return lodex::impl::open_for_reading(io_, path.c_str(), false, &in_dir);
}

PackageLines::File& PackageLines::file(const std::string& path) {
  const auto [slot, added] = files_.try_emplace(path);
  File& file = slot->second;
  if (!added) return file;
  // Read with the system's calls: the C++ streams would bring their
  // locales, whose start-up every run of the program would pay.
  const int fd = open_file(path);
  // The entry stays behind with opened false: a failure is remembered too, and the path is not
  // tried twice.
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
void PackageLines::index(File& file) {
  // A copy: read_one_line may write into what it reads.
  std::string& bytes = scratch_;
  bytes.assign(file.bytes);
  lodex::impl::ByteSource source{bytes.data(), bytes.data() + bytes.size()};
  std::string_view line;
  int number = 1;
  for (;;) {
    const size_t before = static_cast<size_t>(source.pos - bytes.data());
    if (!lodex::impl::read_one_line(source, line_, line)) break;
    const size_t after = static_cast<size_t>(source.pos - bytes.data());
    Line& entry = file.lines.emplace_back();
    entry.number = number;
    entry.end = after;
    lodex::impl::LineParts parts;
    if (lodex::impl::split_line(line.data(), parts) && parts.separator == ':' && !parts.keyword.empty()) {
      // An offset, not a view: names_ may move its text as later fields are appended.
      entry.field = names_.size();
      entry.field_length = parts.keyword.size();
      names_.append(parts.keyword);
    }
    number += static_cast<int>(std::count(file.bytes.begin() + before, file.bytes.begin() + after, '\n'));
  }
}

int PackageLines::field_line(const std::string& path, std::string_view field) {
  const File& found = file(path);
  if (!found.same) return 0;
  for (const Line& line : found.lines)
    if (line.field_length > 0 && std::string_view(names_).substr(line.field, line.field_length) == field)
      return line.number;
  return 0;
}

bool PackageLines::takes(const File& file, const std::string& path, size_t length, std::string* messages,
                         std::optional<std::string>* version) const {
  lodex::impl::Output output;
  lodex::impl::Diagnostics diagnostics(output);
  diagnostics.want_verbose_errors = messages != nullptr;
  lodex::impl::Reader reader(diagnostics, globals_, io_);
  std::string content = file.bytes.substr(0, length);
  bool taken = false;
  // A reader that ends the run by throwing leaves taken false, and what it reported until then is
  // still in output.
  try {
    lodex::impl::PackageFilePtr parsed = lodex::impl::parse_package_bytes(
        reader, content, path.c_str(), lodex::impl::ReaderSwitches::every_line(), nullptr);
    taken = parsed != nullptr;
    // Copied into a string while parsed is still alive.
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
  // With five lines of which the fourth is refused, (low, high) goes (0, 5), (2, 5), (3, 5), (3,
  // 4), and lines[3] is the answer. The full parse above has already shown that high starts out
  // refused.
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
