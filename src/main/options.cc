/*
 * Holds the run settings as plain globals and fills them from the command line. GLib's parser
 * walks options_table: switch entries write their int directly, while output options go through
 * output_opt_cb, which looks the name up in three small tables and stores bits, a value or a 1.
 * Output options exclude one another apart from a few combinations, so the result depends on the
 * order in which they are given. Variable definitions bypass these settings and go straight to
 * define_global_variable. Because the state is global, a second run in one process needs
 * reset_run_settings first.
 */
#include "main/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "build_config.h"
#include "char_class.h"
#include "main/diagnostics.h"
#include "pkg/pkg.h"

int want_silence_errors = 0;
int output_opt_set = 0;
// The LIBS_ and CFLAGS_ bits requested so far. Zero means no flags were asked for, which several
// conditions rely on.
uint8_t pkg_flags = 0;
int want_requires = 0;
int want_requires_private = 0;
int want_exists = 0;
int version_opt_set = 0;
int want_my_version = 0;
int want_version = 0;
std::optional<std::string> variable_name;
int want_variable_list = 0;
int want_uninstalled = 0;
// The callback sets at most one of these three per run, since a second version option is refused.
std::optional<std::string> required_atleast_version;
std::optional<std::string> required_exact_version;
std::optional<std::string> required_max_version;
int want_list = 0;
int want_provides = 0;
int want_short_errors = 0;
int want_static_lib_list = 0;
// Allocated by GLib while parsing, so it must be released with g_free.
char* required_lodex_version = nullptr;

// Null until init_lx_path runs; run_lodex ends the run if it is still null after that.
const char* lodex_lx_path = nullptr;
std::optional<std::string> lxsysrootdir;

void init_lx_path() { lodex_lx_path = LODEX_DEFAULT_LX_PATH; }

namespace {

// The output options, by the name the parser reports ("--libs").
struct FlagsOption {
  const char* name;
  uint8_t bits;
};
// Names keep their leading dashes, because that is how GLib reports a long option to its callback.
// Bits are ORed into pkg_flags, so several rows can take effect in one run.
constexpr FlagsOption flags_options[] = {
    {"--libs", LIBS_ANY},           {"--libs-only-l", LIBS_l},
    {"--libs-only-other", LIBS_OTHER}, {"--libs-only-L", LIBS_L},
    {"--cflags", CFLAGS_ANY},       {"--cflags-only-I", CFLAGS_I},
    {"--cflags-only-other", CFLAGS_OTHER},
};

// Points at the setting to fill; an empty optional there means that the option was not given.
struct VersionOption {
  const char* name;
  std::optional<std::string>* value;
};
const VersionOption version_options[] = {
    {"--atleast-version", &required_atleast_version},
    {"--exact-version", &required_exact_version},
    {"--max-version", &required_max_version},
};

struct SwitchOption {
  const char* name;
  int* flag;
};
// The --variable option is not listed because it stores a string; output_opt_cb handles it by
// name.
const SwitchOption switch_options[] = {
    {"--version", &want_my_version},
    {"--modversion", &want_version},
    {"--exists", &want_exists},
    {"--print-variables", &want_variable_list},
    {"--uninstalled", &want_uninstalled},
    {"--list-all", &want_list},
    {"--print-provides", &want_provides},
    {"--print-requires", &want_requires},
    {"--print-requires-private", &want_requires_private},
};

// Works for each of the tables, as their row types all have a name field and the array size is
// deduced. Returns a pointer into the table, or null when no row matches, so the result also
// serves as the test.
template <typename T, size_t N>
const T* find_option(const T (&table)[N], const char* name) {
  for (const T& option : table)
    if (strcmp(option.name, name) == 0) return &option;
  return nullptr;
}

// Whether an output option may follow the ones already accepted.
bool compatible_with_earlier(const char* name) {
  // Flags options combine once a bit is set. --cflags followed by --libs-only-L passes, but
  // --modversion followed by --cflags does not, because pkg_flags is still 0 then.
  if (find_option(flags_options, name) && pkg_flags != 0) return true;
  // The two requirement listings combine in either order. Repeating one of them passes only when
  // the other has been given as well.
  if (strcmp(name, "--print-requires-private") == 0 && want_requires) return true;
  if (strcmp(name, "--print-requires") == 0 && want_requires_private) return true;
  // A version option may follow a plain --exists, but not another version option. After
  // --atleast-version both want_exists and version_opt_set are 1, so a later --max-version is
  // refused.
  if (find_option(version_options, name) && want_exists && !version_opt_set) return true;
  return false;
}

}  // namespace

gboolean output_opt_cb(const char* option_name, const char* value, gpointer,
                       GError**) {
  // The first output option needs no check, as output_opt_set is still 0.
  if (output_opt_set && !compatible_with_earlier(option_name)) {
    fprintf(stderr, "Ignoring incompatible output option \"%s\"\n", option_name);
    fflush(stderr);
    // TRUE lets GLib go on parsing, so a refused option costs a warning and the earlier ones keep
    // their effect. FALSE would make the whole parse fail.
    return TRUE;
  }

  // No name appears in two tables, so the order of these lookups does not affect the result.
  if (const FlagsOption* option = find_option(flags_options, option_name)) {
    pkg_flags |= option->bits;
  } else if (const VersionOption* option = find_option(version_options, option_name)) {
    *option->value = value;
    // A version constraint is an existence test with a condition: the answer is the exit status
    // and nothing is printed. The second mark is what blocks a further version option.
    want_exists = 1;
    version_opt_set = 1;
  } else if (const SwitchOption* option = find_option(switch_options, option_name)) {
    *option->flag = 1;
  } else if (strcmp(option_name, "--variable") == 0) {
    variable_name = value;
  }

  output_opt_set = 1;
  return TRUE;
}

// Splits the argument at the first run of blanks and equals signs. "prefix = = /opt" gives prefix
// and /opt, while "a=b=c" gives a and "b=c", since later separators belong to the value. Trailing
// blanks in the value are kept.
gboolean define_variable_cb(const char*, const char* value, gpointer, GError**) {
  std::string copy = value;
  size_t pos = 0;
  while (pos < copy.size() && is_blank(copy[pos])) pos++;
  const size_t name_start = pos;
  // Only a blank or '=' ends the name; a tab belongs to it.
  while (pos < copy.size() && copy[pos] != ' ' && copy[pos] != '=') pos++;
  // May equal name_start: "=x" defines a variable whose name is empty.
  const size_t name_end = pos;
  while (pos < copy.size() && (copy[pos] == ' ' || copy[pos] == '=')) pos++;

  // Reaching the end here means that nothing followed the name or the separators, as with
  // "prefix", "prefix=" or an argument of blanks. An empty value therefore cannot be defined this
  // way.
  if (pos == copy.size()) {
    fprintf(stderr, "--define-variable argument does not have a value for the variable\n");
    fflush(stderr);
    lodex_exit(1);
  }

  std::string name = copy.substr(name_start, name_end - name_start);
  define_global_variable(name.c_str(), copy.c_str() + pos);
  return TRUE;
}

// With NO_ARG, GLib calls the callback with a null value, so only options declared with a value
// may read it.
#define OUTPUT_OPTION(name, help)                                             \
  {                                                                           \
    name, 0, G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK,                     \
        reinterpret_cast<gpointer>(&output_opt_cb), help, nullptr             \
  }
// Values are byte strings like every other text lodex handles, so they are
// taken as they are (FILENAME) rather than converted from the locale's
// character set, which would refuse any byte above 0x7f.
#define OUTPUT_OPTION_WITH_VALUE(name, help, placeholder)                     \
  {                                                                           \
    name, 0, G_OPTION_FLAG_FILENAME, G_OPTION_ARG_CALLBACK,                   \
        reinterpret_cast<gpointer>(&output_opt_cb), help, placeholder         \
  }
// GLib writes a gboolean through this address, which is an int, so the variable must stay an int.
// These switches never reach output_opt_cb and so combine freely with any output option.
#define SWITCH_OPTION(name, variable, help) \
  { name, 0, 0, G_OPTION_ARG_NONE, &variable, help, nullptr }

// Names stand here without dashes, unlike in the lookup tables. A new output option needs a row
// both here and in one of those tables; with a row here alone it would be accepted and set nothing
// but output_opt_set.
const GOptionEntry options_table[] = {
    OUTPUT_OPTION("version", "output version of lodex"),
    OUTPUT_OPTION("modversion", "output version for package"),
    {"atleast-lodex-version", 0, 0, G_OPTION_ARG_FILENAME, &required_lodex_version,
     "require given version of lodex", "VERSION"},
    OUTPUT_OPTION("libs", "output all linker flags"),
    SWITCH_OPTION("static", want_static_lib_list, "output linker flags for static linking"),
    SWITCH_OPTION("short-errors", want_short_errors, "print short errors"),
    OUTPUT_OPTION("libs-only-l", "output -l flags"),
    OUTPUT_OPTION("libs-only-other", "output other libs (e.g. -pthread)"),
    OUTPUT_OPTION("libs-only-L", "output -L flags"),
    OUTPUT_OPTION("cflags", "output all pre-processor and compiler flags"),
    OUTPUT_OPTION("cflags-only-I", "output -I flags"),
    OUTPUT_OPTION("cflags-only-other", "output cflags not covered by the cflags-only-I option"),
    OUTPUT_OPTION_WITH_VALUE("variable", "get the value of variable named NAME", "NAME"),
    {"define-variable", 0, G_OPTION_FLAG_FILENAME, G_OPTION_ARG_CALLBACK,
     reinterpret_cast<gpointer>(&define_variable_cb), "set variable NAME to VALUE",
     "NAME=VALUE"},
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
    SWITCH_OPTION("debug", want_debug_spew, "show verbose debug information"),
    SWITCH_OPTION("print-errors", want_verbose_errors,
                  "show verbose information about missing or conflicting packages (default "
                  "unless --exists or --atleast/exact/max-version given on the command line)"),
    SWITCH_OPTION("silence-errors", want_silence_errors,
                  "be silent about errors (default when --exists or --atleast/exact/max-version "
                  "given on the command line)"),
    SWITCH_OPTION("errors-to-stdout", want_stdout_errors,
                  "print errors from --print-errors to stdout not stderr"),
    OUTPUT_OPTION("print-provides", "print which packages the package provides"),
    OUTPUT_OPTION("print-requires", "print which packages the package requires"),
    OUTPUT_OPTION("print-requires-private",
                  "print which packages the package requires for static linking"),
    {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
};

// A setting added above must be added here too, or its value would carry over into the next run.
void reset_run_settings() {
  want_silence_errors = 0;
  output_opt_set = 0;
  pkg_flags = 0;
  want_requires = 0;
  want_requires_private = 0;
  want_exists = 0;
  version_opt_set = 0;
  want_my_version = 0;
  want_version = 0;
  variable_name.reset();
  want_variable_list = 0;
  want_uninstalled = 0;
  required_atleast_version.reset();
  required_exact_version.reset();
  required_max_version.reset();
  want_list = 0;
  want_provides = 0;
  want_short_errors = 0;
  want_static_lib_list = 0;
  // g_free accepts null, so this also holds when the option was not given. Clearing the pointer
  // afterwards keeps a second reset from freeing it twice.
  g_free(required_lodex_version);
  required_lodex_version = nullptr;
  lodex_lx_path = nullptr;
  lxsysrootdir.reset();
  reset_diagnostics();
}
