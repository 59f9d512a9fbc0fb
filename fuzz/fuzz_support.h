// What every harness needs: an engine of its own, with its output kept in
// memory. (Run the harnesses with -close_fd_mask=3 all the same; libFuzzer
// still reports findings.)
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/output.h"
#include "build_config.h"
#include "client/environment.h"
#include "engine/engine.h"
#include "engine/settings.h"

// A fresh run's engine, as start-up leaves it before any option (the
// built-in globals defined).
struct FuzzEngine {
  FuzzEngine() : engine(output, system_dirs, lodex::impl::system_io()) {
    engine.builtin_search_path = LODEX_DEFAULT_LX_PATH;
    for (const auto& [name, value] : lodex::impl::builtin_globals(std::nullopt, std::nullopt))
      lodex::impl::define_global_variable(engine, name, value);
  }
  lodex::impl::Output output;
  lodex::impl::SystemDirs system_dirs = lodex::impl::system_dirs_from({});
  lodex::impl::Engine engine;
};

// Stops the fuzzer with a finding when a property does not hold.
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) __builtin_trap(); \
  } while (0)

// A directory of the harness's own under /tmp, made on first use.
inline const std::string& fuzz_tree_dir() {
  static const std::string dir = [] {
    char templ[] = "/tmp/lodex-fuzz-XXXXXX";
    const char* made = mkdtemp(templ);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

// Writes the package files p0.lx, p1.lx, ... (at most max_files) into dir
// from the bytes, which separate them with 0xFF; removes the others.
inline void write_fuzz_tree(const std::string& dir, const uint8_t* data, size_t size, int max_files) {
  std::vector<std::string> files(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xff) {
      if (files.size() == static_cast<size_t>(max_files)) break;
      files.emplace_back();
    } else {
      files.back() += static_cast<char>(data[i]);
    }
  }
  for (int i = 0; i < max_files; ++i) {
    const std::string path = dir + "/p" + std::to_string(i) + ".lx";
    if (static_cast<size_t>(i) < files.size())
      std::ofstream(path, std::ios::binary | std::ios::trunc) << files[i];
    else
      unlink(path.c_str());
  }
}

// Whether the text is one JSON value (RFC 8259), with nothing around it but
// blanks. Strings are taken as bytes; escapes must be well formed.
class JsonCheck {
 public:
  static bool valid(std::string_view text) {
    JsonCheck check(text);
    if (!check.value(0)) return false;
    check.blanks();
    return check.at_ == text.size();
  }

 private:
  explicit JsonCheck(std::string_view text) : text_(text) {}
  bool more() const { return at_ < text_.size(); }
  char peek() const { return more() ? text_[at_] : '\0'; }
  void blanks() {
    while (more() && (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r')) ++at_;
  }
  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool string() {
    if (peek() != '"') return false;
    for (++at_; more(); ++at_) {
      const unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++at_;
        const char e = peek();
        if (e == 'u') {
          if (at_ + 4 >= text_.size()) return false;
          for (size_t k = 1; k <= 4; ++k)
            if (!isxdigit(static_cast<unsigned char>(text_[at_ + k]))) return false;
          at_ += 4;
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
      }
    }
    return false;
  }
  bool number() {
    const size_t start = at_;
    if (peek() == '-') ++at_;
    if (!isdigit(static_cast<unsigned char>(peek()))) return false;
    if (peek() == '0') ++at_;
    else while (isdigit(static_cast<unsigned char>(peek()))) ++at_;
    if (peek() == '.') {
      ++at_;
      if (!isdigit(static_cast<unsigned char>(peek()))) return false;
      while (isdigit(static_cast<unsigned char>(peek()))) ++at_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!isdigit(static_cast<unsigned char>(peek()))) return false;
      while (isdigit(static_cast<unsigned char>(peek()))) ++at_;
    }
    return at_ > start;
  }
  bool value(int depth) {
    if (depth > 64) return false;
    blanks();
    switch (peek()) {
      case '{':
      case '[': {
        const char close = peek() == '{' ? '}' : ']';
        const bool object = close == '}';
        ++at_;
        blanks();
        if (peek() == close) {
          ++at_;
          return true;
        }
        for (;;) {
          if (object) {
            blanks();
            if (!string()) return false;
            blanks();
            if (peek() != ':') return false;
            ++at_;
          }
          if (!value(depth + 1)) return false;
          blanks();
          if (peek() == close) {
            ++at_;
            return true;
          }
          if (peek() != ',') return false;
          ++at_;
        }
      }
      case '"':
        return string();
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number();
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};
