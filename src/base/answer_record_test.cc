#include "base/answer_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "test_support/record_inputs.h"
#include "test_support/temp_dir.h"

namespace lodex::impl {
namespace {

bool unchanged(const std::string& path, const FileStamp& stamp) {
  char name[4096];
  return input_unchanged(path, stamp, stat_or_error, name, sizeof name);
}

AnswerRecord sample_record(const std::string& input) {
  AnswerRecord record;
  record.key = std::string("key\0with zero", 13);
  record.inputs.add(input, stamp_of(system_io(), input));
  record.inputs.add(input + ".missing", FileStamp::failed(ENOENT));
  record.pieces.push_back({RecordStream::err, "warning\n"});
  record.pieces.push_back({RecordStream::out, std::string("-I/x \0\n", 7)});
  record.pieces.push_back({RecordStream::err, ""});
  record.status = 7;
  return record;
}

TEST(AnswerRecordTest, ReadsBackWhatWasWritten) {
  TempDir dir;
  const std::string file = dir.write("a.lx", "Name: a\n");
  const AnswerRecord record = sample_record(file);
  RecordView view;
  const std::string bytes = encode_record(record);
  ASSERT_TRUE(decode_record(bytes, view));
  EXPECT_EQ(view.key, record.key);
  EXPECT_EQ(view.status, 7);
  ASSERT_EQ(view.input_count, 2u);
  std::string_view inputs = view.inputs;
  const std::pair<std::string, FileStamp> added[] = {{file, stamp_of(system_io(), file)},
                                                      {file + ".missing", FileStamp::failed(ENOENT)}};
  for (const auto& [path, added_stamp] : added) {
    FileStamp stamp;
    EXPECT_EQ(next_input(inputs, stamp), path);
    EXPECT_EQ(stamp, added_stamp);
    EXPECT_TRUE(unchanged(path, stamp)) << path;
  }
  EXPECT_TRUE(inputs.empty());
  ASSERT_EQ(view.piece_count, 3u);
  std::string_view pieces = view.pieces;
  for (const RecordPiece& piece : record.pieces) {
    std::string_view bytes_of_piece;
    EXPECT_EQ(next_piece(pieces, bytes_of_piece), piece.stream);
    EXPECT_EQ(bytes_of_piece, piece.bytes);
  }
}

// A record cut short anywhere, or with any byte changed, is no record.
TEST(AnswerRecordTest, RefusesEveryTruncationAndEveryChangedByte) {
  TempDir dir;
  const std::string bytes = encode_record(sample_record(dir.write("a.lx", "x")));
  RecordView view;
  for (size_t length = 0; length < bytes.size(); ++length)
    EXPECT_FALSE(decode_record(std::string_view(bytes).substr(0, length), view)) << length;
  EXPECT_FALSE(decode_record(bytes + '\0', view));
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string changed = bytes;
    changed[i] = static_cast<char>(changed[i] ^ 0x20);
    EXPECT_FALSE(decode_record(changed, view)) << i;
  }
}

// Random bytes, and random bodies under a header that vouches for them (the
// checksum recomputed), never decode to counts the body does not hold.
TEST(AnswerRecordTest, RandomBytesAreNoRecord) {
  std::mt19937 random(1234);
  RecordView view;
  for (int trial = 0; trial < 2000; ++trial) {
    std::string body(random() % 200, '\0');
    for (char& c : body) c = static_cast<char>(random() % 4 == 0 ? random() % 256 : random() % 3);
    std::string file = encode_record(AnswerRecord()).substr(0, kRecordHeaderSize);
    for (int i = 0; i < 8; ++i) file[16 + i] = static_cast<char>((body.size() >> (8 * i)) & 0xff);
    const uint64_t sum = record_checksum(body);
    for (int i = 0; i < 8; ++i) file[24 + i] = static_cast<char>((sum >> (8 * i)) & 0xff);
    file += body;
    if (!decode_record(file, view)) continue;
    // What decodes can be walked to its end.
    std::string_view inputs = view.inputs, pieces = view.pieces, taken;
    FileStamp stamp;
    for (uint32_t i = 0; i < view.input_count; ++i) next_input(inputs, stamp);
    for (uint32_t i = 0; i < view.piece_count; ++i) next_piece(pieces, taken);
    EXPECT_TRUE(inputs.empty() && pieces.empty());
  }
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  EXPECT_FALSE(decode_record(noise, view));
}

TEST(AnswerRecordTest, AnInputChangesWithItsFile) {
  TempDir dir;
  const std::string file = dir.write("a.lx", "Name: a\n");
  const FileStamp before = stamp_of(system_io(), file);
  ASSERT_TRUE(unchanged(file, before));
  // Edited, its modification time put back (within one tick of the clock
  // only the size could tell: the rule that keeps such stamps out of
  // records is the writer's).
  dir.write("a.lx", "Name: bb\n");
  struct timespec times[2] = {{0, UTIME_OMIT}, {before.mtime_ns / 1000000000, before.mtime_ns % 1000000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_FALSE(unchanged(file, before));
  ASSERT_EQ(unlink(file.c_str()), 0);
  EXPECT_FALSE(unchanged(file, before));
  EXPECT_TRUE(unchanged(file, FileStamp::failed(ENOENT)));
  dir.write("a.lx", "");
  EXPECT_FALSE(unchanged(file, FileStamp::failed(ENOENT)));

  // A name with no room for its terminating zero, or with a zero inside,
  // is no match (never a name cut short).
  const FileStamp now = stamp_of(system_io(), file);
  std::vector<char> room(file.size() + 1);
  EXPECT_TRUE(input_unchanged(file, now, stat_or_error, room.data(), room.size()));
  EXPECT_FALSE(input_unchanged(file, now, stat_or_error, room.data(), file.size()));
  EXPECT_FALSE(unchanged(file + std::string(1, '\0') + "x", now));
}

}  // namespace
}  // namespace lodex::impl
