// Module lists, flag fields, shell-word splitting and shell escaping. The
// first byte chooses what the rest of the input is.
#include <glib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "reader/fields.h"
#include "reader/flag_fields.h"
#include "reader/module_list.h"
#include "reader/read_context.h"
#include "reader/shell_words.h"

using namespace lodex::impl;

namespace {

// The escaped text reads back as the original, and every byte that needs a
// backslash has one.
void check_escape(const std::string& text) {
  std::string escaped;
  append_escaped_for_shell(escaped, text);
  std::string back;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\') {
      FUZZ_CHECK(i + 1 < escaped.size());
      back += escaped[++i];
    } else {
      const unsigned char c = static_cast<unsigned char>(escaped[i]);
      FUZZ_CHECK(c >= 0x20 && c < 0x7f);
      back += escaped[i];
    }
  }
  FUZZ_CHECK(back == text);
}

// The splitter gives what GLib's own parser gives.
void check_split(const std::string& text) {
  std::vector<std::string_view> words;
  std::vector<std::string> storage;
  std::string error;
  const bool ok = split_shell_words(text, words, storage, error);
  int argc = 0;
  char** argv = nullptr;
  GError* glib_error = nullptr;
  const bool glib_ok = g_shell_parse_argv(text.c_str(), &argc, &argv, &glib_error);
  FUZZ_CHECK(ok == glib_ok);
  if (glib_ok) {
    FUZZ_CHECK(words.size() == static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) FUZZ_CHECK(words[i] == argv[i]);
    g_strfreev(argv);
  } else {
    FUZZ_CHECK(error == glib_error->message);
    g_error_free(glib_error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzEngine fuzz;
  Engine& engine = fuzz.engine;
  engine.diagnostics.want_verbose_errors = true;
  // Texts are zero-terminated: a NUL ends the text.
  const std::string text(reinterpret_cast<const char*>(data + 1),
                         strnlen(reinterpret_cast<const char*>(data + 1), size - 1));
  PackageBuilder& package = engine.reader.buffers.package;
  package.reset("/fuzz");
  package.add_variable("v", "-lx -I/y");
  package.add_variable("e", "");
  ReadContext file{engine.reader, "f.lx", {}};
  std::vector<ModuleItem> items;
  try {
    switch (data[0] % 7) {
      case 0: parse_module_list(engine.diagnostics, text, "f.lx", items); break;
      case 1: parse_requires(file, text); break;
      case 2: parse_libs(file, text); break;
      case 3: parse_libs_private(file, text); break;
      case 4: parse_cflags(file, text); break;
      case 5: check_escape(text); break;
      case 6: check_split(text); break;
    }
    PackageFilePtr record = package.freeze();
    for (const Flag& flag : record->libs()) FUZZ_CHECK(flag.arg[0] != '\0');
  } catch (const RunEnded& ended) {
    FUZZ_CHECK(ended.status == 1);
  }
  return 0;
}
