#include "reader/shell_words.h"

#include <glib.h>

#include "base/glib_memory.h"

namespace lodex::impl {

namespace {

// How the splitter's fast path sees each byte.
enum class WordChar : unsigned char { ordinary, separator, special };
constexpr std::array<WordChar, 256> make_word_chars() {
  std::array<WordChar, 256> bytes{};
  bytes[static_cast<unsigned char>(' ')] = bytes[static_cast<unsigned char>('\t')] = WordChar::separator;
  for (char c : {'\'', '"', '\\', '#', '\n'}) bytes[static_cast<unsigned char>(c)] = WordChar::special;
  return bytes;
}
constexpr std::array<WordChar, 256> kWordChars = make_word_chars();

WordChar word_char(char c) { return kWordChars[static_cast<unsigned char>(c)]; }

}  // namespace

bool is_plain_shell_text(std::string_view text) {
  for (char c : text)
    if (word_char(c) == WordChar::special) return false;
  return true;
}

bool split_shell_words(std::string_view text, std::vector<std::string_view>& words,
                       std::vector<std::string>& storage, std::string& error) {
  // Without quotes, backslashes, comments or line feeds, the shell's words
  // are the runs between blanks and tabs; GLib's parser handles the rest.
  bool simple = true;
  for (size_t pos = 0; pos < text.size() && simple;) {
    while (pos < text.size() && word_char(text[pos]) == WordChar::separator) pos++;
    const size_t start = pos;
    while (pos < text.size() && word_char(text[pos]) == WordChar::ordinary) pos++;
    if (pos < text.size() && word_char(text[pos]) == WordChar::special)
      simple = false;
    else if (pos > start)
      words.push_back(text.substr(start, pos - start));
  }
  if (simple && !words.empty()) return true;
  words.clear();

  int argc = 0;
  char** argv = nullptr;
  GError* glib_error = nullptr;
  const std::string terminated(text);
  // A copy of the text, and the words built from it.
  ensure_memory_for_glib(4 * text.size());
  if (!g_shell_parse_argv(terminated.c_str(), &argc, &argv, &glib_error)) {
    error = glib_error && glib_error->message ? glib_error->message : "unknown";
    if (glib_error) g_error_free(glib_error);
    return false;
  }
  storage.assign(argv, argv + argc);
  g_strfreev(argv);
  words.assign(storage.begin(), storage.end());
  return true;
}

}  // namespace lodex::impl
