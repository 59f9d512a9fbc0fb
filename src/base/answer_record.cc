/*
 * Checks a record's bytes and hands out views into them, without copying keys, paths or output.
 * decode_record must come first: it checks the header, the checksum and the lengths in the body,
 * and splits off the inputs and the pieces. next_input and next_piece walk those parts with no
 * bounds checks of their own, and input_unchanged compares a walked stamp with a fresh stat.
 */
#include "base/answer_record.h"

#include <sys/stat.h>

#include <cstring>

#include "base/hex.h"

namespace lodex::impl {

namespace {

// A little-endian number, read with one load.
template <typename Number>
Number get_le(const char* p) {
  Number value;
  memcpy(&value, p, sizeof value);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  if constexpr (sizeof value == 4) value = __builtin_bswap32(value);
  if constexpr (sizeof value == 8) value = __builtin_bswap64(value);
#endif
  return value;
}
uint32_t get32(const char* p) { return get_le<uint32_t>(p); }
uint64_t get64(const char* p) { return get_le<uint64_t>(p); }

// Takes n bytes from the front of the view; false when it holds fewer.
bool take(std::string_view& from, size_t n, std::string_view& taken) {
  if (from.size() < n) return false;
  taken = std::string_view(from.data(), n);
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

uint64_t record_checksum(std::string_view bytes) {
  uint64_t hash = 0x243f6a8885a308d3ULL ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    hash = (hash ^ get64(bytes.data() + i)) * 0x9e3779b97f4a7c15ULL;
    // Multiplying carries a change only towards the high bits, so this folds them back down before
    // the next step. A 13-byte body takes one such step, then five single-byte ones.
    hash ^= hash >> 29;
  }
  for (; i < bytes.size(); ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
  return hash ^ (hash >> 32);
}

bool decode_record(std::string_view bytes, RecordView& view) {
  if (bytes.size() < kRecordHeaderSize || memcmp(bytes.data(), kRecordMagic, sizeof kRecordMagic) != 0) return false;
  const char* header = bytes.data();
  if (get32(header + 8) != kRecordVersion || get32(header + 12) != 0) return false;
  std::string_view body(bytes.data() + kRecordHeaderSize, bytes.size() - kRecordHeaderSize);
  // The length must match exactly, so a file with bytes added at its end is refused too, before
  // its checksum is computed.
  if (get64(header + 16) != body.size() || get64(header + 24) != record_checksum(body)) return false;

  uint32_t length;
  if (!take32(body, length) || !take(body, length, view.key)) return false;
  if (!take32(body, view.input_count)) return false;
  const char* inputs_start = body.data();
  // Nothing is sized from the count: one too large for the body stops at the first take that
  // fails. Each input uses at least 60 bytes, 4 of length and 56 of stamp.
  for (uint32_t i = 0; i < view.input_count; ++i) {
    std::string_view skipped;
    if (!take32(body, length) || !take(body, length, skipped) || !take(body, kRecordInputFixedSize - 4, skipped))
      return false;
  }
  view.inputs = std::string_view(inputs_start, static_cast<size_t>(body.data() - inputs_start));
  if (!take32(body, view.piece_count)) return false;
  const char* pieces_start = body.data();
  for (uint32_t i = 0; i < view.piece_count; ++i) {
    std::string_view stream, skipped;
    // next_piece casts this byte to RecordStream unchecked, so other values must stop here.
    if (!take(body, 1, stream) || (stream[0] != 1 && stream[0] != 2)) return false;
    if (!take32(body, length) || !take(body, length, skipped)) return false;
  }
  view.pieces = std::string_view(pieces_start, static_cast<size_t>(body.data() - pieces_start));
  uint32_t status;
  if (!take32(body, status) || !body.empty()) return false;
  view.status = static_cast<int32_t>(status);
  return true;
}

// Needs at least one input left in the view. The offsets from p follow the order in which
// RecordInputs::add writes; the last number starts at 48 and ends at 56, which is
// kRecordInputFixedSize less the path length's 4.
std::string_view next_input(std::string_view& inputs, FileStamp& stamp) {
  const uint32_t length = get32(inputs.data());
  const std::string_view path(inputs.data() + 4, length);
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
  inputs.remove_prefix(4 + length + kRecordInputFixedSize - 4);
  return path;
}

RecordStream next_piece(std::string_view& pieces, std::string_view& bytes) {
  const RecordStream stream = static_cast<RecordStream>(pieces[0]);
  const uint32_t length = get32(pieces.data() + 1);
  bytes = std::string_view(pieces.data() + 5, length);
  pieces.remove_prefix(5 + length);
  return stream;
}

bool input_unchanged(std::string_view path, const FileStamp& recorded, StatPath stat_path, char* name,
                     size_t name_size) {
  // A 36-byte path needs a name_size of 37. A zero inside would make stat_path look at a shorter
  // path than the recorded one.
  if (path.size() >= name_size || memchr(path.data(), '\0', path.size()) != nullptr) return false;
  memcpy(name, path.data(), path.size());
  name[path.size()] = '\0';
  struct stat info;
  const int error = stat_path(name, &info);
  return (error == 0 ? FileStamp::of(info) : FileStamp::failed(error)) == recorded;
}

// Two hashes of the key under different seeds give sixteen digits each, highest first: i = 0
// shifts by 60, i = 15 by 0. The caller's name must hold kRecordNameSize bytes, since the suffix
// is copied with its zero: 32 + 5 = 37.
void record_file_name(std::string_view key, char* name) {
  const uint64_t halves[2] = {fnv1a64(key), fnv1a64(key, 0x84222325cbf29ce4ULL)};
  for (int half = 0; half < 2; ++half)
    for (int i = 0; i < 16; ++i) name[half * 16 + i] = kHexDigits[(halves[half] >> (60 - 4 * i)) & 15];
  memcpy(name + 32, ".lxr", 5);
}

}  // namespace lodex::impl
