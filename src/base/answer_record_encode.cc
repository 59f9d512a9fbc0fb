/*
 * Builds a record's file in memory. RecordInputs::add encodes each input as it is noted, so
 * encode_record copies the inputs as one block between the key and the pieces. Both size their
 * string first and then fill it through a Filler, whose order of calls is the layout that
 * decode_record reads.
 */
#include "base/answer_record.h"

#include <cstring>

namespace lodex::impl {

namespace {

// Fills a record's bytes, sized beforehand, front to back: numbers
// little-endian, each stored at once.
class Filler {
 public:
  // Checks no bounds: the room at this pointer must cover all that is written, and the string must
  // not be resized meanwhile.
  explicit Filler(char* at) : at_(at) {}
  void u32(uint32_t value) { number(value); }
  void u64(uint64_t value) { number(value); }
  void bytes(std::string_view text) {
    memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void text(std::string_view text) {
    u32(static_cast<uint32_t>(text.size()));
    bytes(text);
  }

 private:
  template <typename Number>
  void number(Number value) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if constexpr (sizeof value == 4) value = __builtin_bswap32(value);
    if constexpr (sizeof value == 8) value = __builtin_bswap64(value);
#endif
    memcpy(at_, &value, sizeof value);
    at_ += sizeof value;
  }

  char* at_;
};

}  // namespace

void RecordInputs::add(std::string_view path, const FileStamp& s) {
  const size_t at = bytes_.size();
  // The fixed size already counts the path's length field: a 10-byte path adds 70 bytes, 4 + 10 +
  // 56.
  bytes_.resize(at + kRecordInputFixedSize + path.size());
  Filler input(&bytes_[at]);
  input.text(path);
  input.u32(static_cast<uint32_t>(s.error));
  input.u64(static_cast<uint64_t>(s.dev));
  input.u64(static_cast<uint64_t>(s.ino));
  input.u32(static_cast<uint32_t>(s.mode));
  input.u32(static_cast<uint32_t>(s.uid));
  input.u32(static_cast<uint32_t>(s.gid));
  input.u64(static_cast<uint64_t>(s.size));
  input.u64(static_cast<uint64_t>(s.mtime_ns));
  input.u64(static_cast<uint64_t>(s.ctime_ns));
  ++count_;
}

std::string encode_record(const AnswerRecord& record) {
  // The sum must equal what body writes below. A 3-byte key, no inputs and one 5-byte piece give
  // 51 + 10 = 61 bytes.
  size_t size = kRecordHeaderSize + 4 + record.key.size() + 4 + record.inputs.bytes().size() + 4 + 4;
  for (const RecordPiece& piece : record.pieces) size += 5 + piece.bytes.size();
  std::string file(size, '\0');
  Filler body(&file[kRecordHeaderSize]);
  body.text(record.key);
  body.u32(record.inputs.count());
  body.bytes(record.inputs.bytes());
  body.u32(static_cast<uint32_t>(record.pieces.size()));
  for (const RecordPiece& piece : record.pieces) {
    body.bytes(std::string_view(reinterpret_cast<const char*>(&piece.stream), 1));
    body.text(piece.bytes);
  }
  body.u32(static_cast<uint32_t>(record.status));

  const std::string_view written = std::string_view(file).substr(kRecordHeaderSize);
  // The header is filled last because its checksum covers the finished body.
  Filler header(&file[0]);
  header.bytes(std::string_view(kRecordMagic, sizeof kRecordMagic));
  header.u32(kRecordVersion);
  header.u32(0);
  header.u64(written.size());
  header.u64(record_checksum(written));
  return file;
}

}  // namespace lodex::impl
