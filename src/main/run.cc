/*
 * Carries one run from the environment to the exit status. The environment is read first, then the
 * command line, and then the error printing and reader switches are derived from both. After that
 * the run either answers a question about lodex's own version or hands the remaining words to
 * answer_request. The switches must be set before that call, because they decide what is read from
 * package files.
 */
#include "main/run.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "build_config.h"
#include "main/diagnostics.h"
#include "main/options.h"
#include "main/request.h"
#include "pkg/pkg.h"

namespace {

struct OptionContextDeleter {
  void operator()(GOptionContext* context) const { g_option_context_free(context); }
};
using OptionContextPtr = std::unique_ptr<GOptionContext, OptionContextDeleter>;

// For an existence test want_verbose_errors is left as --print-errors or LODEX_DEBUG_SPEW set it.
// Otherwise errors are shown unless silenced, and LODEX_DEBUG_SPEW overrides --silence-errors.
void settle_error_printing() {
  if (want_exists) {
    debug_spew(
        "Error printing disabled by default due to use of output options --exists, "
        "--atleast/exact/max-version or no output option at all. Value of --print-errors: "
        "%d\n",
        want_verbose_errors);
  } else {
    debug_spew(
        "Error printing enabled by default due to use of output options besides --exists or "
        "--atleast/exact/max-version. Value of --silence-errors: %d\n",
        want_silence_errors);
    want_verbose_errors = (want_silence_errors && getenv("LODEX_DEBUG_SPEW") == nullptr) ? 0 : 1;
  }
  debug_spew(want_verbose_errors ? "Error printing enabled\n" : "Error printing disabled\n");
}

void set_reader_switches() {
  if (want_static_lib_list)
    enable_private_libs();
  else
    disable_private_libs();

  // Private requirements matter for compiler flags, existence tests, their own listing and static
  // linking. --libs alone does not turn them on, but --static --libs does.
  if ((pkg_flags & CFLAGS_ANY) || want_requires_private || want_exists ||
      (want_static_lib_list && (pkg_flags & LIBS_ANY)))
    enable_requires_private();

  // --uninstalled reads Requires lines too, so that a package counts as
  // uninstalled when something it requires is.
  if (pkg_flags == 0 && !want_requires && !want_exists && !want_uninstalled)
    disable_requires();
}

}  // namespace

// Needed between runs: an output_opt_set still at 1, for instance, would get the first output
// option of the next run refused.
void reset_lodex() {
  reset_run_settings();
  reset_pkg_settings();
  reset_package_set();
}

int run_lodex(int argc, char** argv) {
  // Checked before all else so that start-up is traced too. Only its presence counts, so an empty
  // value also enables it.
  if (getenv("LODEX_DEBUG_SPEW") != nullptr) {
    want_debug_spew = 1;
    want_verbose_errors = 1;
    want_silence_errors = 0;
    debug_spew("LODEX_DEBUG_SPEW variable enabling debug spew\n");
  }

  init_lx_path();
  if (lodex_lx_path == nullptr) {
    verbose_error("Failed to get default search path\n");
    lodex_exit(1);
  }

  // LODEX_PATH adds to the search, while LODEX_LIBDIR replaces the built-in path. With /a in the
  // first and /b in the second, /a and then /b are added and the default is not.
  if (const char* path = getenv("LODEX_PATH")) add_search_dirs(path, ":");
  if (const char* libdir = getenv("LODEX_LIBDIR"))
    add_search_dirs(libdir, ":");
  else
    add_search_dirs(lodex_lx_path, ":");

  const char* sysroot = getenv("LODEX_SYSROOT_DIR");
  if (sysroot) lxsysrootdir = sysroot;
  // The variable falls back to "/" when no sysroot is given, while lxsysrootdir stays empty, so
  // the two cases can still be told apart.
  define_global_variable("lx_sysrootdir", sysroot ? sysroot : "/");
  const char* top_builddir = getenv("LODEX_TOP_BUILD_DIR");
  define_global_variable("lx_top_builddir", top_builddir ? top_builddir : "$(top_builddir)");

  if (getenv("LODEX_DISABLE_UNINSTALLED") != nullptr) {
    debug_spew("disabling auto-preference for uninstalled packages\n");
    disable_uninstalled = 1;
  }

  OptionContextPtr context(g_option_context_new(nullptr));
  g_option_context_add_main_entries(context.get(), options_table, nullptr);
  GError* error = nullptr;
  // GLib removes the options it has handled from argv and lowers argc, which is why the request
  // can be read from argv[1] on.
  if (!g_option_context_parse(context.get(), &argc, &argv, &error)) {
    fprintf(stderr, "%s\n", error->message);
    g_error_free(error);
    return 1;
  }

  // Must come before the next two calls, since both read want_exists.
  if (!output_opt_set) {
    debug_spew("no output option set, defaulting to --exists\n");
    want_exists = 1;
  }
  settle_error_printing();
  set_reader_switches();

  if (want_my_version) {
    printf("%s\n", LODEX_VERSION);
    return 0;
  }
  // Status 1 means that this lodex is older than the version asked for. No package is looked up in
  // either case.
  if (required_lodex_version != nullptr)
    return compare_versions(LODEX_VERSION, required_lodex_version) < 0 ? 1 : 0;

  // The words left after the options are the request.
  context.reset();
  return answer_request(argc, argv);
}
