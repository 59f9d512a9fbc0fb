#include "client/options.h"

#include <glib.h>

#include <cstring>
#include <memory>
#include <new>

#include "base/char_class.h"
#include "engine/engine.h"

namespace lodex::impl {

namespace {

// The output options, by the name the parser reports ("--libs").
struct FlagsOption {
  const char* name;
  uint8_t bits;
};
constexpr FlagsOption kFlagsOptions[] = {
    {"--libs", LIBS_ANY},           {"--libs-only-l", LIBS_l},
    {"--libs-only-other", LIBS_OTHER}, {"--libs-only-L", LIBS_L},
    {"--cflags", CFLAGS_ANY},       {"--cflags-only-I", CFLAGS_I},
    {"--cflags-only-other", CFLAGS_OTHER},
};

struct VersionOption {
  const char* name;
  std::optional<std::string> Request::*value;
};
constexpr VersionOption kVersionOptions[] = {
    {"--atleast-version", &Request::required_atleast_version},
    {"--exact-version", &Request::required_exact_version},
    {"--max-version", &Request::required_max_version},
};

struct SwitchOption {
  const char* name;
  bool Request::*flag;
};
constexpr SwitchOption kOutputSwitches[] = {
    {"--version", &Request::want_my_version},
    {"--modversion", &Request::want_version},
    {"--exists", &Request::want_exists},
    {"--print-variables", &Request::want_variable_list},
    {"--uninstalled", &Request::want_uninstalled},
    {"--list-all", &Request::want_list},
    {"--print-provides", &Request::want_provides},
    {"--print-requires", &Request::want_requires},
    {"--print-requires-private", &Request::want_requires_private},
};

template <typename T, size_t N>
const T* find_option(const T (&table)[N], const char* name) {
  for (const T& option : table)
    if (strcmp(option.name, name) == 0) return &option;
  return nullptr;
}

// Whether an output option may follow the ones already accepted.
bool compatible_with_earlier(const Request& request, const char* name) {
  if (find_option(kFlagsOptions, name) && request.pkg_flags != 0) return true;
  if (strcmp(name, "--print-requires-private") == 0 && request.want_requires) return true;
  if (strcmp(name, "--print-requires") == 0 && request.want_requires_private) return true;
  if (find_option(kVersionOptions, name) && request.want_exists && !request.version_opt_set) return true;
  return false;
}

// The switches that are not output options, and where they go.
bool* switch_flag(OptionTarget& target, const char* name) {
  Request& request = target.request;
  Diagnostics& diagnostics = target.engine.diagnostics;
  if (strcmp(name, "--static") == 0) return &request.want_static_lib_list;
  if (strcmp(name, "--short-errors") == 0) return &request.want_short_errors;
  if (strcmp(name, "--debug") == 0) return &diagnostics.want_debug_spew;
  if (strcmp(name, "--print-errors") == 0) return &diagnostics.want_verbose_errors;
  if (strcmp(name, "--silence-errors") == 0) return &request.want_silence_errors;
  if (strcmp(name, "--errors-to-stdout") == 0) return &diagnostics.want_stdout_errors;
  return nullptr;
}

// GLib calls these; nothing may unwind through it, so an ended run or a
// failed allocation is noted and parsing stops.
template <typename Callback>
gboolean guarded(gpointer data, Callback callback) {
  OptionTarget& target = *static_cast<OptionTarget*>(data);
  try {
    return callback(target) ? TRUE : FALSE;
  } catch (const RunEnded& ended) {
    target.ended_status = ended.status;
  } catch (const std::bad_alloc&) {
    target.out_of_memory = true;
  }
  return FALSE;
}

gboolean glib_output_opt(const gchar* name, const gchar* value, gpointer data, GError**) {
  return guarded(data, [&](OptionTarget& target) { return output_opt_cb(target, name, value); });
}

gboolean glib_define_variable(const gchar* name, const gchar* value, gpointer data, GError**) {
  return guarded(data, [&](OptionTarget& target) { return define_variable_cb(target, name, value); });
}

gboolean glib_switch(const gchar* name, const gchar*, gpointer data, GError**) {
  return guarded(data, [&](OptionTarget& target) {
    *switch_flag(target, name) = true;
    return true;
  });
}

gboolean glib_lodex_version(const gchar*, const gchar* value, gpointer data, GError**) {
  return guarded(data, [&](OptionTarget& target) {
    target.request.required_lodex_version = value;
    return true;
  });
}

#define OUTPUT_OPTION(name, help)                                             \
  {                                                                           \
    name, 0, G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK,                     \
        reinterpret_cast<gpointer>(&glib_output_opt), help, nullptr           \
  }
// Values are byte strings like every other text lodex handles, so they are
// taken as they are (FILENAME) rather than converted from the locale's
// character set, which would refuse any byte above 0x7f.
#define OUTPUT_OPTION_WITH_VALUE(name, help, placeholder)                     \
  {                                                                           \
    name, 0, G_OPTION_FLAG_FILENAME, G_OPTION_ARG_CALLBACK,                   \
        reinterpret_cast<gpointer>(&glib_output_opt), help, placeholder       \
  }
#define SWITCH_OPTION(name, help)                                             \
  {                                                                           \
    name, 0, G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK,                     \
        reinterpret_cast<gpointer>(&glib_switch), help, nullptr               \
  }

// In help order, with its end marker.
const GOptionEntry options_table[] = {
    OUTPUT_OPTION("version", "output version of lodex"),
    OUTPUT_OPTION("modversion", "output version for package"),
    {"atleast-lodex-version", 0, G_OPTION_FLAG_FILENAME, G_OPTION_ARG_CALLBACK,
     reinterpret_cast<gpointer>(&glib_lodex_version), "require given version of lodex", "VERSION"},
    OUTPUT_OPTION("libs", "output all linker flags"),
    SWITCH_OPTION("static", "output linker flags for static linking"),
    SWITCH_OPTION("short-errors", "print short errors"),
    OUTPUT_OPTION("libs-only-l", "output -l flags"),
    OUTPUT_OPTION("libs-only-other", "output other libs (e.g. -pthread)"),
    OUTPUT_OPTION("libs-only-L", "output -L flags"),
    OUTPUT_OPTION("cflags", "output all pre-processor and compiler flags"),
    OUTPUT_OPTION("cflags-only-I", "output -I flags"),
    OUTPUT_OPTION("cflags-only-other", "output cflags not covered by the cflags-only-I option"),
    OUTPUT_OPTION_WITH_VALUE("variable", "get the value of variable named NAME", "NAME"),
    {"define-variable", 0, G_OPTION_FLAG_FILENAME, G_OPTION_ARG_CALLBACK,
     reinterpret_cast<gpointer>(&glib_define_variable), "set variable NAME to VALUE", "NAME=VALUE"},
    OUTPUT_OPTION("exists", "return 0 if the module(s) exist"),
    OUTPUT_OPTION("print-variables", "output list of variables defined by the module"),
    OUTPUT_OPTION("uninstalled",
                  "return 0 if the uninstalled version of one or more module(s) or their "
                  "dependencies will be used"),
    OUTPUT_OPTION_WITH_VALUE("atleast-version",
                             "return 0 if the module is at least version VERSION", "VERSION"),
    OUTPUT_OPTION_WITH_VALUE("exact-version",
                             "return 0 if the module is at exactly version VERSION", "VERSION"),
    OUTPUT_OPTION_WITH_VALUE("max-version",
                             "return 0 if the module is at no newer than version VERSION",
                             "VERSION"),
    OUTPUT_OPTION("list-all", "list all known packages"),
    SWITCH_OPTION("debug", "show verbose debug information"),
    SWITCH_OPTION("print-errors",
                  "show verbose information about missing or conflicting packages (default "
                  "unless --exists or --atleast/exact/max-version given on the command line)"),
    SWITCH_OPTION("silence-errors",
                  "be silent about errors (default when --exists or --atleast/exact/max-version "
                  "given on the command line)"),
    SWITCH_OPTION("errors-to-stdout", "print errors from --print-errors to stdout not stderr"),
    OUTPUT_OPTION("print-provides", "print which packages the package provides"),
    OUTPUT_OPTION("print-requires", "print which packages the package requires"),
    OUTPUT_OPTION("print-requires-private",
                  "print which packages the package requires for static linking"),
    {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
};

struct ContextDeleter {
  void operator()(GOptionContext* context) const { g_option_context_free(context); }
};
using ContextPtr = std::unique_ptr<GOptionContext, ContextDeleter>;

// A context with the option table, whose callbacks get data.
ContextPtr make_context(gpointer data) {
  ContextPtr context(g_option_context_new(nullptr));
  GOptionGroup* group = g_option_group_new(nullptr, nullptr, nullptr, data, nullptr);
  g_option_group_add_entries(group, options_table);
  g_option_context_set_main_group(context.get(), group);
  return context;
}

// Where GLib's parser would print its help and end the program: the first
// "--help", "--help-all", "-h" or "-?" that it reaches as an option, not as
// an option's value and not after "--". Nothing when there is none.
struct HelpRequest {
  int position;
  bool main_help;
};
std::optional<HelpRequest> find_help(int argc, const char* const* argv) {
  auto takes_value = [](std::string_view name) {
    for (const GOptionEntry* entry = options_table; entry->long_name; ++entry)
      if (name == entry->long_name) return (entry->flags & G_OPTION_FLAG_NO_ARG) == 0;
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return std::nullopt;
    if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
      const std::string_view name = arg.substr(2);
      if (name == "help") return HelpRequest{i, true};
      if (name == "help-all") return HelpRequest{i, false};
      if (name.find('=') == std::string_view::npos && takes_value(name)) i++;  // its value
    } else if (arg.size() > 1 && arg[0] == '-' && (arg[1] == 'h' || arg[1] == '?')) {
      return HelpRequest{i, true};
    }
  }
  return std::nullopt;
}

// The help text as the program prints it: GLib's, naming the program as
// argv[0] does, in the character set of the "C" locale lodex runs in.
std::string help_text(bool main_help, int argc, const char* const* argv) {
  ContextPtr context = make_context(nullptr);
  std::unique_ptr<gchar, decltype(&g_free)> text(g_option_context_get_help(context.get(), main_help, nullptr),
                                                 &g_free);
  std::string help = text.get();

  // GLib names the program after whatever first set its name in this
  // process; the program's own run names it after its argv[0].
  std::unique_ptr<gchar, decltype(&g_free)> name(
      g_path_get_basename(argc > 0 && argv[0] ? argv[0] : "<unknown>"), &g_free);
  const char* current = g_get_prgname();
  const std::string usage = "Usage:\n  ";
  if (current && help.compare(0, usage.size(), usage) == 0 &&
      help.compare(usage.size(), strlen(current), current) == 0)
    help.replace(usage.size(), strlen(current), name.get());

  // As g_print writes it.
  const char* charset = nullptr;
  if (!g_get_console_charset(&charset)) {
    std::unique_ptr<gchar, decltype(&g_free)> converted(
        g_convert_with_fallback(help.c_str(), -1, charset, "UTF-8", "?", nullptr, nullptr, nullptr),
        &g_free);
    if (converted) help = converted.get();
  }
  return help;
}

}  // namespace

bool output_opt_cb(OptionTarget& target, const char* option_name, const char* value) {
  Request& request = target.request;
  if (request.output_opt_set && !compatible_with_earlier(request, option_name)) {
    target.engine.diagnostics.error("Ignoring incompatible output option \"%s\"\n", option_name);
    return true;
  }

  if (const FlagsOption* option = find_option(kFlagsOptions, option_name)) {
    request.pkg_flags |= option->bits;
  } else if (const VersionOption* option = find_option(kVersionOptions, option_name)) {
    request.*option->value = value;
    request.want_exists = true;
    request.version_opt_set = true;
  } else if (const SwitchOption* option = find_option(kOutputSwitches, option_name)) {
    request.*option->flag = true;
  } else if (strcmp(option_name, "--variable") == 0) {
    request.variable_name = value;
  }

  request.output_opt_set = true;
  return true;
}

bool define_variable_cb(OptionTarget& target, const char*, const char* value) {
  const std::string_view copy = value;
  size_t pos = 0;
  while (pos < copy.size() && is_blank(copy[pos])) pos++;
  const size_t name_start = pos;
  // Only a blank or '=' ends the name; a tab belongs to it.
  while (pos < copy.size() && copy[pos] != ' ' && copy[pos] != '=') pos++;
  const size_t name_end = pos;
  while (pos < copy.size() && (copy[pos] == ' ' || copy[pos] == '=')) pos++;

  if (pos == copy.size()) {
    target.engine.diagnostics.error("--define-variable argument does not have a value for the variable\n");
    end_run(1);
  }
  define_global_variable(target.engine, copy.substr(name_start, name_end - name_start), copy.substr(pos));
  return true;
}

CommandLine parse_command_line(OptionTarget& target, int argc, const char* const* argv) {
  const std::optional<HelpRequest> help = find_help(argc, argv);
  // GLib's parser stops at the help option: what follows it is never read.
  const int parsed = help ? help->position : argc;

  // The parser moves the pointers around; the texts stay the caller's.
  std::vector<char*> args;
  for (int i = 0; i < parsed; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  int count = parsed;
  char** vector = args.data();

  ContextPtr context = make_context(&target);
  g_option_context_set_help_enabled(context.get(), FALSE);
  GError* error = nullptr;
  const bool ok = g_option_context_parse(context.get(), &count, &vector, &error);
  if (!ok) {
    std::unique_ptr<GError, decltype(&g_error_free)> owned(error, &g_error_free);
    if (target.out_of_memory) throw std::bad_alloc();
    if (target.ended_status) end_run(*target.ended_status);
    target.engine.diagnostics.error("%s\n", error ? error->message : "");
    return {1, {}};
  }
  if (help) {
    target.engine.output.write(Stream::out, help_text(help->main_help, argc, argv));
    return {0, {}};
  }
  CommandLine line;
  for (int i = 1; i < count; ++i) line.words.emplace_back(vector[i]);
  return line;
}

}  // namespace lodex::impl
