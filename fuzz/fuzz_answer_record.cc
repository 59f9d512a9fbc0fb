// Records of the answer cache as a hit reads them: any bytes either are no
// record or decode to counts the bytes hold, walked to their end, and a
// record decoded and written again is the same bytes. Half the inputs get a
// header that vouches for them (length and checksum made to fit), so that
// the body's parsing is reached.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/answer_record.h"
#include "fuzz_support.h"

using namespace lodex::impl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size > 0 && (data[0] & 1) != 0) {
    const std::string body = bytes.substr(1);
    std::string header = encode_record(AnswerRecord()).substr(0, kRecordHeaderSize);
    const uint64_t length = body.size(), sum = record_checksum(body);
    for (int i = 0; i < 8; ++i) {
      header[16 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
      header[24 + i] = static_cast<char>((sum >> (8 * i)) & 0xff);
    }
    bytes = header + body;
  }
  RecordView view;
  if (!decode_record(bytes, view)) return 0;
  AnswerRecord again;
  again.key = std::string(view.key);
  again.status = view.status;
  std::string_view inputs = view.inputs, pieces = view.pieces;
  for (uint32_t i = 0; i < view.input_count; ++i) {
    FileStamp stamp;
    const std::string_view path = next_input(inputs, stamp);
    again.inputs.add(path, stamp);
  }
  for (uint32_t i = 0; i < view.piece_count; ++i) {
    std::string_view piece;
    const RecordStream stream = next_piece(pieces, piece);
    again.pieces.push_back({stream, std::string(piece)});
  }
  FUZZ_CHECK(inputs.empty() && pieces.empty());
  FUZZ_CHECK(encode_record(again) == bytes);
  return 0;
}
