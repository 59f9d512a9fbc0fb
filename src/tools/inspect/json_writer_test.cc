#include "tools/inspect/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace lodex::inspect {
namespace {

bool append(void* context, std::string_view text) {
  static_cast<std::string*>(context)->append(text);
  return true;
}

std::string json_of(std::string_view text) {
  std::string out;
  JsonWriter json(append, &out);
  json.begin_array();
  json.string(text);
  json.end_array();
  EXPECT_TRUE(json.finish());
  return out.substr(4, out.size() - 7);  // the string alone, from "[\n  ...\n]\n"
}

// Texts are UTF-8; what is not is written reversibly as lone surrogates.
TEST(JsonWriterTest, QuotesTextsAndEscapesWhatIsNoUtf8) {
  struct Case {
    std::string text, json;
  };
  const Case cases[] = {
      {"plain -I/usr/include", "\"plain -I/usr/include\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"tab\tline\nend\r\x01\x7f", "\"tab\\tline\\nend\\u000d\\u0001\\u007f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\xe9t\xe9", "\"\\udce9t\\udce9\""},                   // Latin-1 bytes
      {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                      // an overlong '/'
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},           // a surrogate in UTF-8
      {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // above U+10FFFF
      {"\xe2\x82", "\"\\udce2\\udc82\""},                      // cut short
      {std::string("nul\0in", 6), "\"nul\\u0000in\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_of(c.text), c.json) << c.text;
}

// Texts are tested for bytes to escape in words of four, eight and sixteen
// bytes, the last of which may overlap the others: one such byte is found
// wherever it stands, in a text of any length.
TEST(JsonWriterTest, FindsAByteToEscapeAnywhereInATextOfAnyLength) {
  struct Case {
    char byte;
    std::string json;
  };
  const Case cases[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x1f', "\\u001f"},
                        {'\x7f', "\\u007f"}, {'\xff', "\\udcff"}};
  for (const Case& c : cases) {
    for (size_t length = 1; length <= 40; ++length) {
      for (size_t at = 0; at < length; ++at) {
        std::string text(length, 'a');
        text[at] = c.byte;
        const std::string expected =
            "\"" + std::string(at, 'a') + c.json + std::string(length - at - 1, 'a') + "\"";
        ASSERT_EQ(json_of(text), expected) << "length " << length << ", at " << at;
      }
    }
  }
  for (size_t length = 0; length <= 40; ++length)
    EXPECT_EQ(json_of(std::string(length, '~')), "\"" + std::string(length, '~') + "\"");
}

// A value the caller writes whole is separated from its neighbours as any
// other, and its texts are escaped as any other.
TEST(JsonWriterTest, PlacesAValueWrittenWholeAsAnyOther) {
  std::string out;
  JsonWriter json(append, &out);
  json.begin_array();
  json.string("a");
  json.begin_value();
  json.raw("{\"t\": ");
  json.quoted("q\"\xff");
  json.raw(", \"u\": ");
  json.quoted_or_null(nullptr);
  json.raw(", \"b\": ");
  json.raw_boolean(false);
  json.raw(", \"n\": ");
  json.raw_number(-3);
  json.raw("}");
  json.string("z");
  json.end_array();
  EXPECT_TRUE(json.finish());
  EXPECT_EQ(out, "[\n  \"a\",\n  {\"t\": \"q\\\"\\udcff\", \"u\": null, \"b\": false, \"n\": -3},\n  \"z\"\n]\n");
}

TEST(JsonWriterTest, NestsAndHandsOutInPieces) {
  std::string out;
  JsonWriter json(append, &out);
  json.begin_object();
  json.key("a");
  json.begin_array();
  json.end_array();
  json.key("b");
  json.strings({"x", "y"});
  json.key("c");
  json.begin_object();
  json.key("n");
  json.number(-12);
  json.key("t");
  json.boolean(true);
  json.key("z");
  json.null();
  json.end_object();
  json.end_object();
  EXPECT_TRUE(json.finish());
  EXPECT_EQ(out, "{\n  \"a\": [],\n  \"b\": [\"x\", \"y\"],\n  \"c\": {\n    \"n\": -12,\n    \"t\": true,\n"
                 "    \"z\": null\n  }\n}\n");

  // A long document reaches flush in more than one piece, and a failed
  // piece is the writer's failure.
  int pieces = 0;
  JsonWriter counted([](void* context, std::string_view) { return ++*static_cast<int*>(context) < 2; }, &pieces);
  counted.begin_array();
  for (int i = 0; i < 20000; ++i) counted.string("a text of some length");
  counted.end_array();
  EXPECT_FALSE(counted.finish());
  EXPECT_EQ(pieces, 2);
}

}  // namespace
}  // namespace lodex::inspect
