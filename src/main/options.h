// The front end's run settings: the option table, its callbacks, and the
// values taken from the environment.
#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>

// Request flags set while the command line is parsed. Booleans hold 0 or 1.
extern int want_silence_errors;
extern int output_opt_set;
extern uint8_t pkg_flags;
extern int want_requires;
extern int want_requires_private;
extern int want_exists;
extern int version_opt_set;
extern int want_my_version;
extern int want_version;
extern std::optional<std::string> variable_name;
extern int want_variable_list;
extern int want_uninstalled;
extern std::optional<std::string> required_atleast_version;
extern std::optional<std::string> required_exact_version;
extern std::optional<std::string> required_max_version;
extern int want_list;
extern int want_provides;
extern int want_short_errors;
extern int want_static_lib_list;
extern char* required_lodex_version;

// The built-in default search path, set by init_lx_path().
extern const char* lodex_lx_path;
// LODEX_SYSROOT_DIR, or none when it is not set.
extern std::optional<std::string> lxsysrootdir;

void init_lx_path();

gboolean output_opt_cb(const char* option_name, const char* value, gpointer data,
                       GError** error);
gboolean define_variable_cb(const char* option_name, const char* value, gpointer data,
                            GError** error);

// The option table handed to GLib's parser, in help order, with its end
// marker.
extern const GOptionEntry options_table[];

// Puts every run setting back to its start-up value (for running the front
// end more than once in one process, as the tests do).
void reset_run_settings();
