/*
 * Turns the value of a Libs, Libs.private or Cflags line into typed flags on the package. A
 * handler first refuses a repeated line, then split_field expands the value, cuts it into shell
 * words and passes them to the handler's callback. The callback trims and escapes each word again,
 * since splitting took its quoting away, and picks a type by prefix. Both Libs handlers fill the
 * same list, package.libs, and each keeps its own count of lines seen.
 */
#include "parse/flag_fields.h"

#include <glib.h>

#include <cstring>

#include "main/diagnostics.h"
#include "parse/value.h"

namespace {

// The bytes a backslash goes before: control characters, the shell's special
// characters, and every byte above 0x7e.
struct EscapeSet {
  bool bytes[256] = {};
  EscapeSet() {
    for (int c = 0; c < 256; ++c) bytes[c] = c < 0x20 || c >= 0x7f;
    // The cast keeps the index in 0..255 where char is signed. The dollar sign and parentheses are
    // not in the list, so $(x) passes unchanged.
    for (const char* c = " !\"#%&'*;<>?[\\]`{|}"; *c; ++c) bytes[static_cast<unsigned char>(*c)] = true;
  }
};
// Filled during static initialisation, so a static object in another source file must not need it
// in its own constructor.
const EscapeSet escape_set;

// How the shell-word splitter sees each byte.
enum WordChar : unsigned char { kOrdinary, kSeparator, kSpecial };
struct WordChars {
  WordChar bytes[256] = {};
  WordChars() {
    bytes[static_cast<unsigned char>(' ')] = bytes[static_cast<unsigned char>('\t')] = kSeparator;
    // A special byte anywhere gives the whole text to GLib, which decides, for instance, whether a
    // # starts a comment.
    for (char c : {'\'', '"', '\\', '#', '\n'}) bytes[static_cast<unsigned char>(c)] = kSpecial;
  }
  WordChar operator[](unsigned char c) const { return bytes[c]; }
};
const WordChars word_chars;

// compare() stops at the end of a shorter text, so "-" or an empty string simply does not match.
bool starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

// Trimming has to come first: after escaping, an outer blank would already have a backslash before
// it. The result can be empty, and callers drop it then.
std::string trimmed_and_escaped(std::string_view argument) {
  return strdup_escape_shell(trim_view(argument));
}

// Expands the value and splits it into arguments, then hands them to use()
// unless the value expands to nothing. Ends the run when splitting fails.
template <typename Use>
void split_field(Package& package, std::string_view value, const char* path, const char* keyword,
                 Use use) {
  // Fields are handled one at a time: the expanded text's buffer is kept.
  static std::string text;
  trim_and_sub_into(text, package, value, path);
  // GLib reports text without words as an error, so an empty value has to leave before the split.
  if (text.empty()) return;
  std::vector<std::string_view> arguments;
  arguments.reserve(8);
  std::vector<std::string> storage;
  std::string error;
  if (!split_shell_words(text, arguments, storage, error)) {
    verbose_error("Couldn't parse %s field into an argument vector: %s\n", keyword, error.c_str());
    lodex_exit(1);
  }
  // The views point into text or storage. use() must copy what it keeps and must not call
  // split_field, which would overwrite text.
  use(arguments);
}

void refuse_second_line(const char* keyword, const char* path) {
  verbose_error("%s field occurs twice in '%s'\n", keyword, path);
  lodex_exit(1);
}

}  // namespace

// The caller passes words empty, as the simple path appends to it. After that path the views live
// as long as text, otherwise as long as storage. For example, "-L/a -lb" gives two views into
// text, while "-DX='a b'" goes to GLib and comes back as the one word "-DX=a b".
bool split_shell_words(std::string_view text, std::vector<std::string_view>& words,
                       std::vector<std::string>& storage, std::string& error) {
  // Without quotes, backslashes, comments or line feeds, the shell's words
  // are the runs between blanks and tabs; GLib's parser handles the rest.
  bool simple = true;
  for (size_t pos = 0; pos < text.size() && simple;) {
    while (pos < text.size() && word_chars[static_cast<unsigned char>(text[pos])] == kSeparator)
      pos++;
    const size_t start = pos;
    while (pos < text.size() && word_chars[static_cast<unsigned char>(text[pos])] == kOrdinary)
      pos++;
    if (pos < text.size() && word_chars[static_cast<unsigned char>(text[pos])] == kSpecial)
      simple = false;
    else if (pos > start)
      words.push_back(text.substr(start, pos - start));
  }
  // Text of blanks alone also goes on to GLib, so that the caller gets its error message.
  if (simple && !words.empty()) return true;
  // Drops the words found before the first special byte; GLib starts again from the beginning.
  words.clear();

  int argc = 0;
  char** argv = nullptr;
  GError* glib_error = nullptr;
  // The view need not end in a zero byte, so GLib gets a terminated copy.
  if (!g_shell_parse_argv(std::string(text).c_str(), &argc, &argv, &glib_error)) {
    error = glib_error && glib_error->message ? glib_error->message : "unknown";
    if (glib_error) g_error_free(glib_error);
    return false;
  }
  storage.assign(argv, argv + argc);
  g_strfreev(argv);
  // Views are taken only once storage is complete, because a growing vector moves its strings and
  // short ones carry their bytes with them.
  words.assign(storage.begin(), storage.end());
  return true;
}

std::string strdup_escape_shell(std::string_view text) {
  size_t plain = 0;
  while (plain < text.size() && !escape_set.bytes[static_cast<unsigned char>(text[plain])]) plain++;
  if (plain == text.size()) return std::string(text);

  std::string escaped;
  escaped.reserve(text.size() + 8);
  escaped.append(text.data(), plain);
  for (char c : text.substr(plain)) {
    if (escape_set.bytes[static_cast<unsigned char>(c)]) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

void _do_parse_libs(Package& package, const std::vector<std::string_view>& arguments) {
  package.libs.reserve(package.libs.size() + arguments.size());
  // The index also moves inside the loop: -framework takes the next argument with it, and the two
  // stay one flag joined by an unescaped space. As the last argument it is stored alone.
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string arg = trimmed_and_escaped(arguments[i]);
    // "-lib:x" also begins with -l; the second test sends it on to LIBS_OTHER.
    if (starts_with(arg, "-l") && !starts_with(arg, "-lib:")) {
      package.libs.push_back({LIBS_l, std::move(arg)});
    } else if (starts_with(arg, "-L")) {
      package.libs.push_back({LIBS_L, std::move(arg)});
    } else if (arg == "-framework" && i + 1 < arguments.size()) {
      package.libs.push_back({LIBS_OTHER, arg + " " + trimmed_and_escaped(arguments[++i])});
    } else if (!arg.empty()) {
      package.libs.push_back({LIBS_OTHER, std::move(arg)});
    }
  }
}

// The count rises even when the value expands to nothing, so an empty Libs line still rules out a
// second one.
void parse_libs(Package& package, std::string_view value, const char* path) {
  if (package.libs_seen > 0) refuse_second_line("Libs", path);
  split_field(package, value, path, "Libs",
              [&](const std::vector<std::string_view>& arguments) { _do_parse_libs(package, arguments); });
  package.libs_seen++;
}

void parse_libs_private(Package& package, std::string_view value, const char* path) {
  if (package.libs_private_seen > 0) refuse_second_line("Libs.private", path);
  split_field(package, value, path, "Libs.private",
              [&](const std::vector<std::string_view>& arguments) { _do_parse_libs(package, arguments); });
  package.libs_private_seen++;
}

// Here the flags themselves are the test, so a Cflags line that gave none may be followed by
// another.
void parse_cflags(Package& package, std::string_view value, const char* path) {
  if (!package.cflags.empty()) refuse_second_line("Cflags", path);
  split_field(package, value, path, "Cflags", [&](const std::vector<std::string_view>& arguments) {
    package.cflags.reserve(arguments.size());
    // Only -idirafter takes its next argument along. Other options with a separate argument become
    // two flags in a row.
    for (size_t i = 0; i < arguments.size(); ++i) {
      std::string arg = trimmed_and_escaped(arguments[i]);
      if (starts_with(arg, "-I")) {
        package.cflags.push_back({CFLAGS_I, std::move(arg)});
      } else if (arg == "-idirafter" && i + 1 < arguments.size()) {
        package.cflags.push_back({CFLAGS_OTHER, arg + " " + trimmed_and_escaped(arguments[++i])});
      } else if (!arg.empty()) {
        package.cflags.push_back({CFLAGS_OTHER, std::move(arg)});
      }
    }
  });
}
