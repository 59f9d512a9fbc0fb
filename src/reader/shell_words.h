// Words as a POSIX shell splits them, and texts escaped so that a shell
// gives them back: how flag fields are read and printed.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lodex::impl {

// Splits the text into words as a POSIX shell would (quotes and backslashes
// removed, nothing expanded), with GLib's g_shell_parse_argv rules and error
// messages. The words are views into the text, or into storage when quoting
// had to be undone. On failure returns false with the message.
bool split_shell_words(std::string_view text, std::vector<std::string_view>& words,
                       std::vector<std::string>& storage, std::string& error);

// Whether the text holds none of the bytes that make splitting more than a
// cut at blanks and tabs (quotes, backslashes, comments, line feeds): then a
// text that does not start with a blank or a tab splits without fail, into
// at least one word that does not either.
bool is_plain_shell_text(std::string_view text);

// The bytes a backslash goes before: control characters, the shell's
// special characters, and every byte above 0x7e.
constexpr std::array<bool, 256> make_shell_escapes() {
  std::array<bool, 256> bytes{};
  for (int c = 0; c < 256; ++c) bytes[c] = c < 0x20 || c >= 0x7f;
  for (const char* c = " !\"#%&'*;<>?[\\]`{|}"; *c; ++c) bytes[static_cast<unsigned char>(*c)] = true;
  return bytes;
}
inline constexpr std::array<bool, 256> kShellEscapes = make_shell_escapes();
inline bool needs_shell_escape(char c) { return kShellEscapes[static_cast<unsigned char>(c)]; }

// Appends the text with a backslash before every byte a POSIX shell would
// treat specially, to any output with append() and push_back().
template <typename Out>
void append_escaped_for_shell(Out& out, std::string_view text) {
  size_t plain = 0;
  while (plain < text.size()) {
    size_t run = plain;
    while (run < text.size() && !needs_shell_escape(text[run])) run++;
    out.append(text.data() + plain, run - plain);
    if (run == text.size()) break;
    out.push_back('\\');
    out.push_back(text[run]);
    plain = run + 1;
  }
}

}  // namespace lodex::impl
