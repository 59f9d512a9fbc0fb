/*
 * Turns command-line words into settings on an OptionTarget. One table, kOptions, drives it:
 * make_context() hands it to GLib's parser, find_help() looks up in it which options take a value,
 * and apply_option() finds in it what a reported option sets. parse_command_line() first locates a
 * help option, then has GLib parse what stands before it; GLib calls glib_option(), which passes
 * each option on to apply_option(). An ended run or failed allocation is noted in the target there
 * and thrown again after GLib has returned. What is left over becomes the words of the
 * CommandLine.
 */
#include "client/options.h"

#include <glib.h>

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "base/char_class.h"
#include "engine/engine.h"
#include "engine/settings.h"

namespace lodex::impl {

namespace {

// The settings a switch turns on.
#define REQUEST_FLAG(member) [](OptionTarget& target) -> bool& { return target.request.member; }
// A lambda without captures converts to the plain function pointer that Option holds, so the table
// can be constexpr.
#define DIAGNOSTICS_FLAG(member) [](OptionTarget& target) -> bool& { return target.engine.diagnostics.member; }

// When an output option may follow the output options already given.
constexpr bool after_flags(const Request& request) { return request.flag_kinds != 0; }
// This and the next one are used crosswise: --print-requires and --print-requires-private may each
// follow the other, in either order.
constexpr bool after_print_requires(const Request& request) { return request.want_requires; }
constexpr bool after_print_requires_private(const Request& request) { return request.want_requires_private; }
// Allows one version option after --exists. After --atleast-version=1 a --max-version=2 is
// refused, as the first set both want_exists and version_option_given.
constexpr bool after_exists(const Request& request) { return request.want_exists && !request.version_option_given; }

// These options add their bits to flag_kinds, so --cflags --libs asks for both; after --modversion
// alone flag_kinds is still 0 and --libs is ignored.
constexpr Option output_flags(const char* name, const char* help, uint8_t bits) {
  Option option{name, help, nullptr, OptionKind::output_flags};
  option.flag_bits = bits;
  option.combines = after_flags;
  return option;
}
// Without a combines function the switch counts only as the first output option; a later one is
// reported and ignored.
constexpr Option output_switch(const char* name, const char* help, bool& (*flag)(OptionTarget&),
                               bool (*combines)(const Request&) = nullptr) {
  Option option{name, help, nullptr, OptionKind::output_switch};
  option.flag = flag;
  option.combines = combines;
  return option;
}
constexpr Option output_version(const char* name, const char* help, std::optional<std::string> Request::*value) {
  Option option{name, help, "VERSION", OptionKind::output_version};
  option.value = value;
  option.combines = after_exists;
  return option;
}
constexpr Option setting(const char* name, const char* help, bool& (*flag)(OptionTarget&)) {
  Option option{name, help, nullptr, OptionKind::setting};
  option.flag = flag;
  return option;
}
// The placeholder must not be null: make_context() and find_help() tell from it that the option
// takes a value. The member pointer stays null for --define-variable, whose value goes to
// define_variable() instead.
constexpr Option with_value(const char* name, const char* help, const char* placeholder, OptionKind kind,
                            std::optional<std::string> Request::*value = nullptr) {
  Option option{name, help, placeholder, kind};
  option.value = value;
  return option;
}

// In help order.
constexpr Option kOptions[] = {
    output_switch("version", "output version of lodex", REQUEST_FLAG(want_lodex_version)),
    output_switch("modversion", "output version for package", REQUEST_FLAG(want_version)),
    with_value("atleast-lodex-version", "require given version of lodex", "VERSION",
               OptionKind::lodex_version, &Request::required_lodex_version),
    output_flags("libs", "output all linker flags", FLAGS_LIBS),
    setting("static", "output linker flags for static linking", REQUEST_FLAG(want_static_libs)),
    setting("short-errors", "print short errors", REQUEST_FLAG(want_short_errors)),
    output_flags("libs-only-l", "output -l flags", FLAG_LIB),
    output_flags("libs-only-other", "output other libs (e.g. -pthread)", FLAG_LIBS_OTHER),
    output_flags("libs-only-L", "output -L flags", FLAG_LIB_DIR),
    output_flags("cflags", "output all pre-processor and compiler flags", FLAGS_CFLAGS),
    output_flags("cflags-only-I", "output -I flags", FLAG_INCLUDE_DIR),
    output_flags("cflags-only-other", "output cflags not covered by the cflags-only-I option",
                 FLAG_CFLAGS_OTHER),
    with_value("variable", "get the value of variable named NAME", "NAME", OptionKind::output_variable,
               &Request::variable_name),
    with_value("define-variable", "set variable NAME to VALUE", "NAME=VALUE",
               OptionKind::define_variable),
    output_switch("exists", "return 0 if the module(s) exist", REQUEST_FLAG(want_exists)),
    output_switch("print-variables", "output list of variables defined by the module",
                  REQUEST_FLAG(want_variable_list)),
    output_switch("uninstalled",
                  "return 0 if the uninstalled version of one or more module(s) or their "
                  "dependencies will be used",
                  REQUEST_FLAG(want_uninstalled)),
    output_version("atleast-version", "return 0 if the module is at least version VERSION",
                   &Request::required_atleast_version),
    output_version("exact-version", "return 0 if the module is at exactly version VERSION",
                   &Request::required_exact_version),
    output_version("max-version", "return 0 if the module is at no newer than version VERSION",
                   &Request::required_max_version),
    output_switch("list-all", "list all known packages", REQUEST_FLAG(want_list)),
    setting("debug", "show verbose debug information", DIAGNOSTICS_FLAG(want_debug_spew)),
    setting("print-errors",
            "show verbose information about missing or conflicting packages (default "
            "unless --exists or --atleast/exact/max-version given on the command line)",
            DIAGNOSTICS_FLAG(want_verbose_errors)),
    setting("silence-errors",
            "be silent about errors (default when --exists or --atleast/exact/max-version "
            "given on the command line)",
            REQUEST_FLAG(want_silence_errors)),
    setting("errors-to-stdout", "print errors from --print-errors to stdout not stderr",
            DIAGNOSTICS_FLAG(want_stdout_errors)),
    output_switch("print-provides", "print which packages the package provides",
                  REQUEST_FLAG(want_provides)),
    output_switch("print-requires", "print which packages the package requires",
                  REQUEST_FLAG(want_requires), after_print_requires_private),
    output_switch("print-requires-private", "print which packages the package requires for static linking",
                  REQUEST_FLAG(want_requires_private), after_print_requires),
};

// GLib calls this for every option; nothing may unwind through it, so an
// ended run or a failed allocation is noted and parsing stops.
gboolean glib_option(const gchar* name, const gchar* value, gpointer data, GError**) {
  OptionTarget& target = *static_cast<OptionTarget*>(data);
  try {
    // FALSE makes GLib stop and report failure; an option that is merely ignored gives TRUE, so
    // parsing goes on.
    return apply_option(target, name, value) ? TRUE : FALSE;
  } catch (const RunEnded& ended) {
    // parse_command_line() ends the run with this status once no GLib frame is left on the stack.
    target.ended_status = ended.status;
  } catch (const std::bad_alloc&) {
    target.out_of_memory = true;
  }
  return FALSE;
}

struct ContextDeleter {
  void operator()(GOptionContext* context) const { g_option_context_free(context); }
};
using ContextPtr = std::unique_ptr<GOptionContext, ContextDeleter>;

// A context with the parser's entries for the option table, whose callback
// gets data.
ContextPtr make_context(gpointer data) {
  std::vector<GOptionEntry> entries;
  entries.reserve(options().size() + 1);
  for (const Option& option : options()) {
    // Values are byte strings like every other text lodex handles, so they
    // are taken as they are (FILENAME) rather than converted from the
    // locale's character set, which would refuse any byte above 0x7f.
    const int flags = option.placeholder ? G_OPTION_FLAG_FILENAME : G_OPTION_FLAG_NO_ARG;
    // The 0 means no one-letter form. GLib takes the callback as an untyped pointer, hence the
    // cast, and passes it the group's data.
    entries.push_back({option.name, 0, flags, G_OPTION_ARG_CALLBACK, reinterpret_cast<gpointer>(&glib_option),
                       option.help, option.placeholder});
  }
  // GLib reads the entries up to one with a null name, so this must stay last.
  entries.push_back({nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr});
  ContextPtr context(g_option_context_new(nullptr));
  GOptionGroup* group = g_option_group_new(nullptr, nullptr, nullptr, data, nullptr);
  g_option_group_add_entries(group, entries.data());  // copies the entries
  // The context owns the group from here on and frees it with itself.
  g_option_context_set_main_group(context.get(), group);
  return context;
}

// Where GLib's parser would print its help and end the program: the first
// "--help", "--help-all", "-h" or "-?" that it reaches as an option, not as
// an option's value and not after "--". Nothing when there is none.
struct HelpRequest {
  // The index in argv, which is also how many words, the program's name included, are parsed
  // before the help.
  int position;
  bool main_help;
};
// Walks the words as the parser would: in "--variable --help x" the word --help is the value of
// --variable, so nothing is found. In "--variable=x --help" the value sits in the same word, no
// word is skipped, and the help at 2 is found.
std::optional<HelpRequest> find_help(int argc, const char* const* argv) {
  auto takes_value = [](std::string_view name) {
    for (const Option& option : options())
      if (name == option.name) return option.placeholder != nullptr;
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
      // Only the second character decides, so "-hx" asks for help too.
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
  // The name is replaced only where the text starts with exactly this and the current name; a
  // translated heading leaves the text as it is. In a process named host, with argv[0]
  // "/usr/bin/lodex", the "host" of the usage line becomes "lodex".
  const std::string usage = "Usage:\n  ";
  if (current && help.compare(0, usage.size(), usage) == 0 &&
      help.compare(usage.size(), strlen(current), current) == 0)
    help.replace(usage.size(), strlen(current), name.get());

  // As g_print writes it.
  const char* charset = nullptr;
  if (!g_get_console_charset(&charset)) {
    // Characters the charset lacks become "?"; when the conversion fails as a whole, the UTF-8
    // text is kept.
    std::unique_ptr<gchar, decltype(&g_free)> converted(
        g_convert_with_fallback(help.c_str(), -1, charset, "UTF-8", "?", nullptr, nullptr, nullptr),
        &g_free);
    if (converted) help = converted.get();
  }
  return help;
}

void define_variable(OptionTarget& target, const char* value) {
  std::string_view name, text;
  if (!parse_variable_definition(value, name, text)) {
    target.engine.diagnostics.error("--define-variable argument does not have a value for the variable\n");
    end_run(1);
  }
  refuse_profile_variable(target.engine, target.profile, name, "--define-variable");
  define_global_variable(target.engine, name, text);
}

}  // namespace

// Splits a definition into two views of it, so its text must outlive them. Spaces and '=' between
// the two are skipped in any mix: "  a = b c" gives the name "a" at 2 and the value "b c" from 6,
// and "a==b" gives "b". Without a value, as in "a" or "a=", it returns false and leaves name and
// value as they were.
bool parse_variable_definition(std::string_view definition, std::string_view& name, std::string_view& value) {
  size_t pos = 0;
  while (pos < definition.size() && is_blank(definition[pos])) pos++;
  const size_t name_start = pos;
  // Only a blank or '=' ends the name; a tab belongs to it.
  while (pos < definition.size() && definition[pos] != ' ' && definition[pos] != '=') pos++;
  const size_t name_end = pos;
  while (pos < definition.size() && (definition[pos] == ' ' || definition[pos] == '=')) pos++;
  if (pos == definition.size()) return false;
  name = definition.substr(name_start, name_end - name_start);
  value = definition.substr(pos);
  return true;
}

Span<const Option> options() { return {kOptions, sizeof kOptions / sizeof kOptions[0]}; }

// reported_name is the option with its leading "--"; value is read only by the kinds that take
// one. Returns false only for a name not in the table: an incompatible option is reported and
// gives true.
bool apply_option(OptionTarget& target, const char* reported_name, const char* value) {
  const Option* found = nullptr;
  for (const Option& option : options()) {
    if (strncmp(reported_name, "--", 2) == 0 && strcmp(reported_name + 2, option.name) == 0) {
      found = &option;
      break;
    }
  }
  if (found == nullptr) return false;  // the parser reports only the table's names
  const Option& option = *found;
  Request& request = target.request;
  // The check comes before any change to request, so a refused option sets nothing there, and the
  // combines functions see only what earlier options set.
  if (option.is_output() && request.output_option_given && !(option.combines && option.combines(request))) {
    target.engine.diagnostics.error("Ignoring incompatible output option \"%s\"\n", reported_name);
    return true;
  }
  switch (option.kind) {
    case OptionKind::output_flags:
      request.flag_kinds |= option.flag_bits;
      break;
    case OptionKind::output_version:
      request.*option.value = value;
      // A version check implies --exists, and after_exists() relies on both fields to refuse a
      // second check.
      request.want_exists = true;
      request.version_option_given = true;
      break;
    case OptionKind::output_switch:
    case OptionKind::setting:
      option.flag(target) = true;
      break;
    case OptionKind::output_variable:
    case OptionKind::lodex_version:
      request.*option.value = value;
      break;
    case OptionKind::define_variable:
      define_variable(target, value);
      break;
  }
  if (option.is_output()) request.output_option_given = true;
  return true;
}

// Gives 1 and no words after a parse error, 0 and no words after printing help, and otherwise the
// words. An ended run or a failed allocation leaves as an exception.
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
  // GLib's own help would print to the process's standard output and end the process; help is
  // answered below instead.
  g_option_context_set_help_enabled(context.get(), FALSE);
  GError* error = nullptr;
  const bool ok = g_option_context_parse(context.get(), &count, &vector, &error);
  if (!ok) {
    std::unique_ptr<GError, decltype(&g_error_free)> owned(error, &g_error_free);
    // These two come before GLib's message, which cannot tell why the callback gave up. owned
    // frees the error even when they throw.
    if (target.out_of_memory) throw std::bad_alloc();
    if (target.ended_status) end_run(*target.ended_status);
    target.engine.diagnostics.error("%s\n", error ? error->message : "");
    return {1, {}};
  }
  // Reached only when everything before the help option parsed: "--bogus --help" ends with an
  // error, "--help --bogus" prints the help.
  if (help) {
    target.engine.output.write(Stream::out, help_text(help->main_help, argc, argv));
    return {0, {}};
  }
  CommandLine line;
  // The parser has taken out the options and lowered count to match; vector[0] is the program's
  // name.
  for (int i = 1; i < count; ++i) line.words.emplace_back(vector[i]);
  return line;
}

}  // namespace lodex::impl
