#include "reader/flag_fields.h"

#include <glib.h>

#include <array>
#include <cstring>

#include "reader/file_reader.h"
#include "reader/value.h"
#include "engine/engine.h"
#include "base/glib_memory.h"

namespace lodex::impl {

namespace {

// How the shell-word splitter sees each byte.
enum WordChar : unsigned char { kOrdinary, kSeparator, kSpecial };
constexpr std::array<WordChar, 256> make_word_chars() {
  std::array<WordChar, 256> bytes{};
  bytes[static_cast<unsigned char>(' ')] = bytes[static_cast<unsigned char>('\t')] = kSeparator;
  for (char c : {'\'', '"', '\\', '#', '\n'}) bytes[static_cast<unsigned char>(c)] = kSpecial;
  return bytes;
}
constexpr std::array<WordChar, 256> kWordChars = make_word_chars();

WordChar word_char(char c) { return kWordChars[static_cast<unsigned char>(c)]; }

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Stores the argument trimmed and escaped; returns its offset.
uint32_t add_escaped(PackageBuilder& package, std::string_view argument) {
  const uint32_t offset = package.begin_text();
  append_escaped_for_shell(package.bytes(), trim_view(argument));
  package.end_text(offset);
  return offset;
}

// The flag just stored at offset, joined by one blank to the next argument,
// escaped.
void join_next(PackageBuilder& package, uint32_t offset, std::string_view next) {
  package.reopen_text();
  package.bytes().push_back(' ');
  append_escaped_for_shell(package.bytes(), trim_view(next));
  package.end_text(offset);
}

// Expands the value and splits it into arguments, then hands them to use()
// unless the value expands to nothing. Ends the run when splitting fails.
template <typename Use>
void split_field(ReadContext& file, std::string_view value, const char* keyword, Use use) {
  std::string& text = file.buffers.value;
  trim_and_sub_into(text, file, value);
  if (text.empty()) return;
  std::vector<std::string_view>& arguments = file.buffers.words;
  arguments.clear();
  std::string error;
  if (!split_shell_words(text, arguments, file.buffers.word_storage, error)) {
    file.engine.diagnostics.verbose_error("Couldn't parse %s field into an argument vector: %s\n",
                                          keyword, error.c_str());
    end_run(1);
  }
  use(arguments);
}

[[noreturn]] void refuse_second_line(ReadContext& file, const char* keyword) {
  file.engine.diagnostics.verbose_error("%s field occurs twice in '%s'\n", keyword, file.path);
  end_run(1);
}

}  // namespace

bool split_shell_words(std::string_view text, std::vector<std::string_view>& words,
                       std::vector<std::string>& storage, std::string& error) {
  // Without quotes, backslashes, comments or line feeds, the shell's words
  // are the runs between blanks and tabs; GLib's parser handles the rest.
  bool simple = true;
  for (size_t pos = 0; pos < text.size() && simple;) {
    while (pos < text.size() && word_char(text[pos]) == kSeparator) pos++;
    const size_t start = pos;
    while (pos < text.size() && word_char(text[pos]) == kOrdinary) pos++;
    if (pos < text.size() && word_char(text[pos]) == kSpecial)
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

std::string strdup_escape_shell(std::string_view text) {
  std::string escaped;
  append_escaped_for_shell(escaped, text);
  return escaped;
}

void _do_parse_libs(ReadContext& file, const std::vector<std::string_view>& arguments) {
  PackageBuilder& package = file.package();
  package.libs.reserve(package.libs.size() + arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    const uint32_t offset = add_escaped(package, arguments[i]);
    const std::string_view arg(package.c_str(offset), package.length(offset));
    if (starts_with(arg, "-l") && !starts_with(arg, "-lib:")) {
      package.libs.push_back({offset, LIBS_l});
    } else if (starts_with(arg, "-L")) {
      package.libs.push_back({offset, LIBS_L});
    } else if (arg == "-framework" && i + 1 < arguments.size()) {
      join_next(package, offset, arguments[++i]);
      package.libs.push_back({offset, LIBS_OTHER});
    } else if (!arg.empty()) {
      package.libs.push_back({offset, LIBS_OTHER});
    } else {
      package.drop_text(offset);
    }
  }
}

void parse_libs(ReadContext& file, std::string_view value) {
  if (file.package().libs_seen > 0) refuse_second_line(file, "Libs");
  split_field(file, value, "Libs",
              [&](const std::vector<std::string_view>& arguments) { _do_parse_libs(file, arguments); });
  file.package().libs_seen++;
}

void parse_libs_private(ReadContext& file, std::string_view value) {
  if (file.package().libs_private_seen > 0) refuse_second_line(file, "Libs.private");
  split_field(file, value, "Libs.private",
              [&](const std::vector<std::string_view>& arguments) { _do_parse_libs(file, arguments); });
  file.package().libs_private_seen++;
}

void parse_cflags(ReadContext& file, std::string_view value) {
  if (!file.package().cflags.empty()) refuse_second_line(file, "Cflags");
  split_field(file, value, "Cflags", [&](const std::vector<std::string_view>& arguments) {
    PackageBuilder& package = file.package();
    package.cflags.reserve(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
      const uint32_t offset = add_escaped(package, arguments[i]);
      const std::string_view arg(package.c_str(offset), package.length(offset));
      if (starts_with(arg, "-I")) {
        package.cflags.push_back({offset, CFLAGS_I});
      } else if (arg == "-idirafter" && i + 1 < arguments.size()) {
        join_next(package, offset, arguments[++i]);
        package.cflags.push_back({offset, CFLAGS_OTHER});
      } else if (!arg.empty()) {
        package.cflags.push_back({offset, CFLAGS_OTHER});
      } else {
        package.drop_text(offset);
      }
    }
  });
}

}  // namespace lodex::impl
