#include "base/answer_record.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace lodex::impl {

namespace {

constexpr char kMagic[8] = {'L', 'X', 'C', 'A', 'C', 'H', 'E', '1'};
// Path length, error, dev, ino, mode, uid, gid, size, mtime, ctime.
constexpr size_t kInputFixedSize = 4 + 4 + 8 + 8 + 4 + 4 + 4 + 8 + 8 + 8;

void put32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}
void put64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}
uint32_t get32(const char* p) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(p[i]);
  return value;
}
uint64_t get64(const char* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(p[i]);
  return value;
}

// Takes n bytes from the front of the view; false when it holds fewer.
bool take(std::string_view& from, size_t n, std::string_view& taken) {
  if (from.size() < n) return false;
  taken = from.substr(0, n);
  from.remove_prefix(n);
  return true;
}
bool take32(std::string_view& from, uint32_t& value) {
  std::string_view bytes;
  if (!take(from, 4, bytes)) return false;
  value = get32(bytes.data());
  return true;
}

}  // namespace

uint64_t fnv1a64(std::string_view bytes, uint64_t seed) {
  uint64_t hash = seed;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string encode_record(const AnswerRecord& record) {
  std::string body;
  put32(body, static_cast<uint32_t>(record.key.size()));
  body += record.key;
  put32(body, static_cast<uint32_t>(record.inputs.size()));
  for (const RecordInput& input : record.inputs) {
    const FileStamp& s = input.stamp;
    put32(body, static_cast<uint32_t>(input.path.size()));
    body += input.path;
    put32(body, static_cast<uint32_t>(s.error));
    put64(body, static_cast<uint64_t>(s.dev));
    put64(body, static_cast<uint64_t>(s.ino));
    put32(body, static_cast<uint32_t>(s.mode));
    put32(body, static_cast<uint32_t>(s.uid));
    put32(body, static_cast<uint32_t>(s.gid));
    put64(body, static_cast<uint64_t>(s.size));
    put64(body, static_cast<uint64_t>(s.mtime_ns));
    put64(body, static_cast<uint64_t>(s.ctime_ns));
  }
  put32(body, static_cast<uint32_t>(record.pieces.size()));
  for (const RecordPiece& piece : record.pieces) {
    body.push_back(static_cast<char>(piece.stream));
    put32(body, static_cast<uint32_t>(piece.bytes.size()));
    body += piece.bytes;
  }
  put32(body, static_cast<uint32_t>(record.status));

  std::string file(kMagic, sizeof kMagic);
  put32(file, kRecordVersion);
  put32(file, 0);
  put64(file, body.size());
  put64(file, fnv1a64(body));
  return file + body;
}

bool decode_record(std::string_view bytes, RecordView& view) {
  if (bytes.size() < kRecordHeaderSize || memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  const char* header = bytes.data();
  if (get32(header + 8) != kRecordVersion || get32(header + 12) != 0) return false;
  std::string_view body = bytes.substr(kRecordHeaderSize);
  if (get64(header + 16) != body.size() || get64(header + 24) != fnv1a64(body)) return false;

  uint32_t length;
  if (!take32(body, length) || !take(body, length, view.key)) return false;
  if (!take32(body, view.input_count)) return false;
  const char* inputs_start = body.data();
  for (uint32_t i = 0; i < view.input_count; ++i) {
    std::string_view skipped;
    if (!take32(body, length) || !take(body, length, skipped) || !take(body, kInputFixedSize - 4, skipped))
      return false;
  }
  view.inputs = std::string_view(inputs_start, static_cast<size_t>(body.data() - inputs_start));
  if (!take32(body, view.piece_count)) return false;
  const char* pieces_start = body.data();
  for (uint32_t i = 0; i < view.piece_count; ++i) {
    std::string_view stream, skipped;
    if (!take(body, 1, stream) || (stream[0] != 1 && stream[0] != 2)) return false;
    if (!take32(body, length) || !take(body, length, skipped)) return false;
  }
  view.pieces = std::string_view(pieces_start, static_cast<size_t>(body.data() - pieces_start));
  uint32_t status;
  if (!take32(body, status) || !body.empty()) return false;
  view.status = static_cast<int32_t>(status);
  return true;
}

std::string_view next_input(std::string_view& inputs, FileStamp& stamp) {
  const uint32_t length = get32(inputs.data());
  const std::string_view path = inputs.substr(4, length);
  const char* p = inputs.data() + 4 + length;
  stamp.error = static_cast<int>(get32(p));
  stamp.dev = static_cast<dev_t>(get64(p + 4));
  stamp.ino = static_cast<ino_t>(get64(p + 12));
  stamp.mode = static_cast<mode_t>(get32(p + 20));
  stamp.uid = static_cast<uid_t>(get32(p + 24));
  stamp.gid = static_cast<gid_t>(get32(p + 28));
  stamp.size = static_cast<off_t>(get64(p + 32));
  stamp.mtime_ns = static_cast<int64_t>(get64(p + 40));
  stamp.ctime_ns = static_cast<int64_t>(get64(p + 48));
  inputs.remove_prefix(4 + length + kInputFixedSize - 4);
  return path;
}

RecordStream next_piece(std::string_view& pieces, std::string_view& bytes) {
  const RecordStream stream = static_cast<RecordStream>(pieces[0]);
  const uint32_t length = get32(pieces.data() + 1);
  bytes = pieces.substr(5, length);
  pieces.remove_prefix(5 + length);
  return stream;
}

bool input_unchanged(std::string_view path, const FileStamp& recorded) {
  char name[4096];
  if (path.size() >= sizeof name || memchr(path.data(), '\0', path.size()) != nullptr) return false;
  memcpy(name, path.data(), path.size());
  name[path.size()] = '\0';
  struct stat info;
  const FileStamp now = ::stat(name, &info) == 0 ? FileStamp::of(info) : FileStamp::failed(errno);
  return now == recorded;
}

void key_append(std::string& key, std::string_view bytes) {
  put32(key, static_cast<uint32_t>(bytes.size()));
  key += bytes;
}

void key_append_flag(std::string& key, bool flag) { key.push_back(flag ? '\1' : '\0'); }

}  // namespace lodex::impl
