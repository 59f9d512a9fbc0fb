// A record of the answer cache: what one run of the program printed (both
// streams, in the order written) and its exit status, under the key of the
// run (the raw bytes of what can change its answer), with the stamps of
// every input the answer rests on.
//
// The layout, little-endian throughout:
//   0   8  "LXCACHE1"
//   8   4  u32 format version (kRecordVersion)
//   12  4  u32 0
//   16  8  u64 length of the body (the file's size less this header)
//   24  8  u64 checksum of the body (record_checksum)
//   32     body: u32 key length, the key;
//                u32 count of inputs, each: u32 path length, the path,
//                  i32 stat's error (0 when it found the path), u64 dev,
//                  u64 ino, u32 mode, u32 uid, u32 gid, i64 size,
//                  i64 mtime_ns, i64 ctime_ns;
//                u32 count of pieces, each: u8 stream (1 standard output,
//                  2 standard error), u32 length, the bytes;
//                i32 exit status.
// A record is whole or it is nothing: any byte out of place makes a miss.
//
// Reading a record (answer_record.cc) needs no library at all, not even
// libc: the program's front end finds and replays records with it. Writing
// one is answer_record_encode.cc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_stamp.h"
#include "base/hex.h"  // a record's file name is hex digits

namespace lodex::impl {

constexpr uint32_t kRecordVersion = 1;
constexpr size_t kRecordHeaderSize = 32;
constexpr char kRecordMagic[8] = {'L', 'X', 'C', 'A', 'C', 'H', 'E', '1'};
// Path length, error, dev, ino, mode, uid, gid, size, mtime, ctime.
constexpr size_t kRecordInputFixedSize = 4 + 4 + 8 + 8 + 4 + 4 + 4 + 8 + 8 + 8;

enum class RecordStream : uint8_t { out = 1, err = 2 };

// The inputs of a record, encoded as the record holds them as they are
// added: a run notes many, and each costs an append, not a string of its
// own.
class RecordInputs {
 public:
  void add(std::string_view path, const FileStamp& stamp);
  uint32_t count() const { return count_; }
  const std::string& bytes() const { return bytes_; }
  void reserve(size_t inputs, size_t path_bytes) { bytes_.reserve(inputs * kRecordInputFixedSize + path_bytes); }

 private:
  std::string bytes_;
  uint32_t count_ = 0;
};

struct RecordPiece {
  RecordStream stream;
  std::string bytes;
};

struct AnswerRecord {
  std::string key;
  RecordInputs inputs;
  std::vector<RecordPiece> pieces;
  int32_t status = 0;
};

uint64_t fnv1a64(std::string_view bytes, uint64_t seed = 0xcbf29ce484222325ULL);

// The checksum of a record's body: eight bytes at a step, so that a hit
// pays little for it. It finds a file cut short or changed by accident; a
// record is taken for a run only when its whole key matches too.
uint64_t record_checksum(std::string_view bytes);

// The record as the bytes of its file.
std::string encode_record(const AnswerRecord& record);

// A record read back from the bytes of a file, without copying: the views
// point into bytes. False for anything that is not a whole record of this
// format.
struct RecordView {
  std::string_view key;
  uint32_t input_count = 0;
  std::string_view inputs;  // the encoded inputs, walked by next_input()
  uint32_t piece_count = 0;
  std::string_view pieces;  // the encoded pieces, walked by next_piece()
  int32_t status = 0;
};
bool decode_record(std::string_view bytes, RecordView& view);

// Walk the inputs and pieces of a decoded record: each call takes one from
// the front of the view's part. A record that decode_record accepted holds
// exactly its counts of both.
std::string_view next_input(std::string_view& inputs, FileStamp& stamp);
RecordStream next_piece(std::string_view& pieces, std::string_view& bytes);

// Whether stat of the path says today what the record says of it: the same
// error, or the same device, inode, mode, owner, size and times. stat_path
// follows links, and gives 0 or an error number. The path is made a C
// string in name (name_size bytes); one that does not fit there, or holds
// a zero byte, is no match.
using StatPath = int (*)(const char* path, struct stat* info);
bool input_unchanged(std::string_view path, const FileStamp& recorded, StatPath stat_path, char* name,
                     size_t name_size);

// The file name of the record of a key in the cache directory: 32 hex
// digits and ".lxr", written with its terminating zero.
constexpr size_t kRecordNameSize = 37;
void record_file_name(std::string_view key, char* name);

}  // namespace lodex::impl
