#include "tools/inspect/json_writer.h"

#include <cstdio>

namespace lodex::inspect {

namespace {

// The length of the valid UTF-8 sequence at the start of the text, or 0.
size_t utf8_sequence(std::string_view text) {
  const unsigned char c = static_cast<unsigned char>(text[0]);
  size_t length;
  uint32_t point;
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) {
    length = 2;
    point = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    length = 3;
    point = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    length = 4;
    point = c & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0) != 0x80) return 0;
    point = point << 6 | (next & 0x3f);
  }
  // No overlong forms, no surrogates, nothing above U+10FFFF.
  if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10ffff)) ||
      (point >= 0xd800 && point <= 0xdfff))
    return 0;
  return length;
}

void append_escape(std::string& out, unsigned value) {
  char buffer[8];
  snprintf(buffer, sizeof buffer, "\\u%04x", value);
  out += buffer;
}

}  // namespace

std::string json_quoted(std::string_view text) {
  std::string out = "\"";
  for (size_t pos = 0; pos < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    const size_t length = utf8_sequence(text.substr(pos));
    if (length == 0) {
      append_escape(out, 0xdc00 + c);  // a byte that is no UTF-8
      pos++;
      continue;
    }
    if (length > 1) {
      out.append(text.data() + pos, length);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      append_escape(out, c);
    } else {
      out += static_cast<char>(c);
    }
    pos += length;
  }
  out += '"';
  return out;
}

void JsonWriter::value_start() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  if (!levels_.back().empty) text_ += ',';
  levels_.back().empty = false;
  text_ += '\n';
  text_.append(2 * levels_.size(), ' ');
}

void JsonWriter::begin_object() {
  value_start();
  text_ += '{';
  levels_.push_back({});
}

void JsonWriter::begin_array() {
  value_start();
  text_ += '[';
  levels_.push_back({});
}

void JsonWriter::close(char bracket) {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) {
    text_ += '\n';
    text_.append(2 * levels_.size(), ' ');
  }
  text_ += bracket;
  if (levels_.empty()) text_ += '\n';
}

void JsonWriter::end_object() { close('}'); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
  value_start();
  text_ += json_quoted(name);
  text_ += ": ";
  after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
  value_start();
  text_ += json_quoted(text);
}

void JsonWriter::string_or_null(const std::optional<std::string_view>& text) {
  if (text)
    string(*text);
  else
    null();
}

void JsonWriter::null() {
  value_start();
  text_ += "null";
}

void JsonWriter::boolean(bool value) {
  value_start();
  text_ += value ? "true" : "false";
}

void JsonWriter::strings(const std::vector<std::string_view>& texts) {
  value_start();
  text_ += '[';
  for (size_t i = 0; i < texts.size(); ++i) text_.append(i ? ", " : "").append(json_quoted(texts[i]));
  text_ += ']';
}

void JsonWriter::number(int64_t value) {
  value_start();
  text_ += std::to_string(value);
}

}  // namespace lodex::inspect
