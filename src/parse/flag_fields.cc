#include "parse/flag_fields.h"

#include <glib.h>

#include <cstring>

#include "main/diagnostics.h"
#include "parse/value.h"

namespace {

struct ArgvDeleter {
  void operator()(char** argv) const { g_strfreev(argv); }
};

bool needs_escape(unsigned char c) {
  if (c < 0x20 || c >= 0x7f) return true;
  return strchr(" !\"#%&'*;<>?[\\]`{|}", c) != nullptr;
}

bool starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

std::string trimmed_and_escaped(const char* argument) {
  return strdup_escape_shell(trim_string(argument));
}

// Expands the value and splits it into arguments; calls use(argc, argv)
// unless the value expands to nothing. Ends the run when splitting fails.
template <typename Use>
void split_field(Package& package, std::string_view value, const char* path, const char* keyword,
                 Use use) {
  const std::string text = trim_and_sub(package, value, path);
  if (text.empty()) return;
  int argc = 0;
  char** argv = nullptr;
  GError* error = nullptr;
  if (!g_shell_parse_argv(text.c_str(), &argc, &argv, &error)) {
    verbose_error("Couldn't parse %s field into an argument vector: %s\n", keyword,
                  error && error->message ? error->message : "unknown");
    if (error) g_error_free(error);
    lodex_exit(1);
  }
  std::unique_ptr<char*, ArgvDeleter> owned(argv);
  use(argc, argv);
}

void refuse_second_line(const char* keyword, const char* path) {
  verbose_error("%s field occurs twice in '%s'\n", keyword, path);
  lodex_exit(1);
}

}  // namespace

std::string strdup_escape_shell(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    if (needs_escape(static_cast<unsigned char>(c))) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

void _do_parse_libs(Package& package, int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    std::string arg = trimmed_and_escaped(argv[i]);
    if (starts_with(arg, "-l") && !starts_with(arg, "-lib:")) {
      package.libs.push_back({LIBS_l, std::move(arg)});
    } else if (starts_with(arg, "-L")) {
      package.libs.push_back({LIBS_L, std::move(arg)});
    } else if (arg == "-framework" && i + 1 < argc) {
      package.libs.push_back({LIBS_OTHER, arg + " " + trimmed_and_escaped(argv[++i])});
    } else if (!arg.empty()) {
      package.libs.push_back({LIBS_OTHER, std::move(arg)});
    }
  }
}

void parse_libs(Package& package, std::string_view value, const char* path) {
  if (package.libs_seen > 0) refuse_second_line("Libs", path);
  split_field(package, value, path, "Libs",
              [&](int argc, char** argv) { _do_parse_libs(package, argc, argv); });
  package.libs_seen++;
}

void parse_libs_private(Package& package, std::string_view value, const char* path) {
  if (package.libs_private_seen > 0) refuse_second_line("Libs.private", path);
  split_field(package, value, path, "Libs.private",
              [&](int argc, char** argv) { _do_parse_libs(package, argc, argv); });
  package.libs_private_seen++;
}

void parse_cflags(Package& package, std::string_view value, const char* path) {
  if (!package.cflags.empty()) refuse_second_line("Cflags", path);
  split_field(package, value, path, "Cflags", [&](int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
      std::string arg = trimmed_and_escaped(argv[i]);
      if (starts_with(arg, "-I")) {
        package.cflags.push_back({CFLAGS_I, std::move(arg)});
      } else if (arg == "-idirafter" && i + 1 < argc) {
        package.cflags.push_back({CFLAGS_OTHER, arg + " " + trimmed_and_escaped(argv[++i])});
      } else if (!arg.empty()) {
        package.cflags.push_back({CFLAGS_OTHER, std::move(arg)});
      }
    }
  });
}
