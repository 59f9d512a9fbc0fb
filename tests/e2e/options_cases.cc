// Start-up, options and the answers that need no package.
#include "case.h"

namespace {

// Covers what lodex does before or without loading a real package: the version answers, the
// environment settings and defaults traced at start-up, the switch for error messages, wrong or
// unusual option values, and the help text. Many cases end early through --version or
// --atleast-lodex-version, so that only the start-up work shows. This trace is compared exactly in
// one case, so its order counts: the path directories come first, with the empty component between
// two colons kept as '', and then the two global variables with their default values.
const char* const kStartupTrace =
    "LODEX_DEBUG_SPEW variable enabling debug spew\n"
    "Adding directory '@DIR@/a' from LODEX_PATH\n"
    "Adding directory '' from LODEX_PATH\n"
    "Adding directory '@DIR@/b' from LODEX_PATH\n"
    "Global variable definition 'lx_sysrootdir' = '/'\n"
    "Global variable definition 'lx_top_builddir' = '$(top_builddir)'\n";

// --version and --atleast-lodex-version settle the run before packages are looked up. The word
// nosuchpackage proves it: if it were searched for, the run would fail instead of ending with
// status 0.
CaseGroup version_cases("version", [] {
  // The required version may follow an equals sign or be the next argument, and both forms appear
  // here. An equal version passes, 0.1 passes, and 999.0 gives status 1 without a message. An
  // output option after --version is refused on standard error, yet the version is still printed
  // and the status stays 0.
  return std::vector<Case>{
      Case("version_prints_program_version").args({"--version"}).out("@VERSION@\n"),
      Case("version_ignores_package_words").args({"--version", "nosuchpackage"}).out("@VERSION@\n"),
      Case("atleast_lodex_version_same").args({"--atleast-lodex-version=@VERSION@"}),
      Case("atleast_lodex_version_older").args({"--atleast-lodex-version", "0.1"}),
      Case("atleast_lodex_version_newer")
          .args({"--atleast-lodex-version", "999.0"})
          .status(1),
      Case("atleast_lodex_version_skips_outputs")
          .args({"--atleast-lodex-version=0.1", "--cflags", "nosuchpackage"}),
      Case("libs_then_version_refuses_version")
          .args({"--version", "--libs"})
          .out("@VERSION@\n")
          .err("Ignoring incompatible output option \"--libs\"\n"),
  };
});

// Pins when tracing starts and who decides whether errors are printed. LODEX_DEBUG_SPEW traces
// from the first environment setting on. --debug begins only once the options are read, so the
// directory from LODEX_LIBDIR leaves no line in debug_option_starts_trace_after_itself.
CaseGroup startup_cases("startup", [] {
  // Errors are printed by default for requests with output, and not for --exists, the version
  // checks or a run without an output option; --print-errors and --silence-errors reverse that.
  // LODEX_DEBUG_SPEW keeps errors on despite --silence-errors, while --debug does not. In
  // libdir_replaces_default_path the three lines form one fragment, so a default directory traced
  // between them would fail the case. errors_to_stdout_moves_diagnostics also relies on the
  // default expectation of an empty standard error.
  return std::vector<Case>{
      Case("debug_spew_traces_environment_settings")
          .args({"--version"})
          .env("LODEX_DEBUG_SPEW", "")
          .env("LODEX_PATH", "@DIR@/a::@DIR@/b")
          .env("LODEX_LIBDIR", "")
          .out("@VERSION@\n")
          .err(std::string(kStartupTrace) +
               "Error printing enabled by default due to use of output options besides --exists "
               "or --atleast/exact/max-version. Value of --silence-errors: 0\n"
               "Error printing enabled\n"),
      Case("default_path_searched_without_libdir")
          .args({"--version"})
          .env("LODEX_DEBUG_SPEW", "1")
          .out("@VERSION@\n")
          .err_contains({"Adding directory '", "' from LODEX_PATH\n", "Global variable"}),
      Case("libdir_replaces_default_path")
          .args({"--version"})
          .env("LODEX_DEBUG_SPEW", "1")
          .env("LODEX_PATH", "@DIR@/first")
          .env("LODEX_LIBDIR", "@DIR@/second")
          .out("@VERSION@\n")
          .err_contains({"Adding directory '@DIR@/first' from LODEX_PATH\n"
                         "Adding directory '@DIR@/second' from LODEX_PATH\n"
                         "Global variable definition 'lx_sysrootdir' = '/'\n"}),
      Case("sysroot_and_top_builddir_define_globals")
          .args({"--version"})
          .env("LODEX_DEBUG_SPEW", "1")
          .env("LODEX_LIBDIR", "")
          .env("LODEX_SYSROOT_DIR", "/sr")
          .env("LODEX_TOP_BUILD_DIR", "/build")
          .env("LODEX_DISABLE_UNINSTALLED", "")
          .out("@VERSION@\n")
          .err_contains({"Global variable definition 'lx_sysrootdir' = '/sr'\n"
                         "Global variable definition 'lx_top_builddir' = '/build'\n"
                         "disabling auto-preference for uninstalled packages\n"}),
      Case("debug_option_starts_trace_after_itself")
          .args({"--version", "--debug"})
          .env("LODEX_LIBDIR", "@DIR@")
          .out("@VERSION@\n")
          .err("Error printing enabled by default due to use of output options besides --exists "
               "or --atleast/exact/max-version. Value of --silence-errors: 0\n"
               "Error printing enabled\n"),
      Case("no_output_option_defaults_to_exists")
          .args({"--debug", "--atleast-lodex-version=0"})
          .env("LODEX_LIBDIR", "")
          .err("no output option set, defaulting to --exists\n"
               "Error printing disabled by default due to use of output options --exists, "
               "--atleast/exact/max-version or no output option at all. Value of --print-errors: "
               "0\n"
               "Error printing disabled\n"),
      Case("print_errors_with_exists_enables_errors")
          .args({"--print-errors", "--debug", "--exists", "--atleast-lodex-version=0"})
          .env("LODEX_LIBDIR", "")
          .err_contains({"Value of --print-errors: 1\n", "Error printing enabled\n"}),
      Case("silence_errors_disables_errors")
          .args({"--silence-errors", "--debug", "--modversion", "--atleast-lodex-version=0"})
          .env("LODEX_LIBDIR", "")
          .err_contains({"Value of --silence-errors: 1\n", "Error printing disabled\n"}),
      Case("debug_spew_overrides_silence_errors")
          .args({"--silence-errors", "--modversion", "--atleast-lodex-version=0"})
          .env("LODEX_LIBDIR", "")
          .env("LODEX_DEBUG_SPEW", "")
          .err_contains({"Value of --silence-errors: 1\n", "Error printing enabled\n"}),
      Case("errors_to_stdout_moves_diagnostics")
          .args({"--errors-to-stdout", "--debug", "--version"})
          .env("LODEX_LIBDIR", "")
          .out_contains({"Error printing enabled\n", "@VERSION@\n"}),
  };
});

// Each bad option must end the run with status 1. Where the wording belongs to GLib only fragments
// are compared, here the option's name and a line end; lodex's own messages are compared in full.
CaseGroup option_error_cases("option_errors", [] {
  // lx_sysrootdir is already defined at start-up, so setting it again fails, and it fails silently
  // because error printing is not yet on. With --print-errors placed first the same kind of
  // failure is reported, so the order of the arguments matters. The bytes \xc3\xa9\xff are not
  // valid UTF-8 as a whole and must come back unchanged. In the last row " prefix = /opt dir "
  // becomes the name prefix and the value "/opt dir ": spaces around the name and before the value
  // go, the trailing one stays.
  return std::vector<Case>{
      Case("unknown_option").args({"--no-such-option"}).status(1).err_contains(
          {"--no-such-option", "\n"}),
      Case("missing_value").args({"--variable"}).status(1).err_contains({"--variable", "\n"}),
      Case("define_variable_without_value")
          .args({"--define-variable=prefix", "--version"})
          .status(1)
          .err("--define-variable argument does not have a value for the variable\n"),
      Case("define_variable_builtin_twice_is_silent")
          .args({"--define-variable=lx_sysrootdir=/x", "--version"})
          .status(1),
      Case("define_variable_twice_reported_after_print_errors")
          .args({"--print-errors", "--define-variable=a=1", "--define-variable", "a=2", "--version"})
          .status(1)
          .err("Variable 'a' defined twice globally\n"),
      Case("option_values_are_bytes")
          .args({"--define-variable=prefix=/opt/caf\xc3\xa9\xff", "--variable=prefix", "lodex"})
          .env("LODEX_LIBDIR", "")
          .out("/opt/caf\xc3\xa9\xff\n"),
      Case("lodex_version_value_is_bytes").args({"--atleast-lodex-version=1\xff"}),
      Case("define_variable_trace_shows_name_and_value")
          .args({"--debug", "--define-variable", " prefix = /opt dir ", "--version"})
          .out("@VERSION@\n")
          .err_contains({"Global variable definition 'prefix' = '/opt dir '\n"}),
  };
});

// Checks the order and wording of the help text without fixing its layout. The fragments need only
// follow one another, so the width of the gap between an option and its description is free to
// change.
CaseGroup help_cases("help", [] {
  // The space after each option name is needed: without it "--libs" would also match the start of
  // --libs-only-l, and "--cflags" that of --cflags-only-I. The newline after each description
  // makes it end its line. Text between fragments is not compared, so an option missing from this
  // table goes unnoticed; add a pair here, in its place in the order, for each new one.
  return std::vector<Case>{
      Case("help_lists_every_option_in_order")
          .args({"--help"})
          .out_contains({
              "--version ", "output version of lodex\n",
              "--modversion ", "output version for package\n",
              "--atleast-lodex-version=VERSION ", "require given version of lodex\n",
              "--libs ", "output all linker flags\n",
              "--static ", "output linker flags for static linking\n",
              "--short-errors ", "print short errors\n",
              "--libs-only-l ", "output -l flags\n",
              "--libs-only-other ", "output other libs (e.g. -pthread)\n",
              "--libs-only-L ", "output -L flags\n",
              "--cflags ", "output all pre-processor and compiler flags\n",
              "--cflags-only-I ", "output -I flags\n",
              "--cflags-only-other ", "output cflags not covered by the cflags-only-I option\n",
              "--variable=NAME ", "get the value of variable named NAME\n",
              "--define-variable=NAME=VALUE ", "set variable NAME to VALUE\n",
              "--exists ", "return 0 if the module(s) exist\n",
              "--print-variables ", "output list of variables defined by the module\n",
              "--uninstalled ",
              "return 0 if the uninstalled version of one or more module(s) or their "
              "dependencies will be used\n",
              "--atleast-version=VERSION ", "return 0 if the module is at least version VERSION\n",
              "--exact-version=VERSION ",
              "return 0 if the module is at exactly version VERSION\n",
              "--max-version=VERSION ",
              "return 0 if the module is at no newer than version VERSION\n",
              "--list-all ", "list all known packages\n",
              "--debug ", "show verbose debug information\n",
              "--print-errors ",
              "show verbose information about missing or conflicting packages (default unless "
              "--exists or --atleast/exact/max-version given on the command line)\n",
              "--silence-errors ",
              "be silent about errors (default when --exists or --atleast/exact/max-version "
              "given on the command line)\n",
              "--errors-to-stdout ", "print errors from --print-errors to stdout not stderr\n",
              "--print-provides ", "print which packages the package provides\n",
              "--print-requires ", "print which packages the package requires\n",
              "--print-requires-private ",
              "print which packages the package requires for static linking\n",
          }),
  };
});

}  // namespace
