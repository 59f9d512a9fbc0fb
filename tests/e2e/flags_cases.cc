// The flags text end to end, and which optional lines each kind of request
// reads.
#include "case.h"

namespace {

// b's directory first, a's second, c's third; a requires c.
Case worked_example(std::string name) {
  // Pins the text and order of the flags printed for --cflags, --libs and their narrower forms,
  // then which optional lines of a package file each request reads. The first three groups build
  // small package trees and compare the output exactly, so a change in order, in the removal of
  // duplicates or in spacing fails a case. The last group crosses a table of requests with
  // packages that fail on purpose, so there the exit status tells whether a line was read.
  return Case(std::move(name))
      .search("@DIR@/one:@DIR@/two:@DIR@/three")
      .file("one/b.lx", package_file("b", "Cflags: -DB -I/b/inc\nLibs: -L/b/lib -lb\n"))
      .file("two/a.lx", package_file("a", "Requires: c\nCflags: -DA -I/a/inc\nLibs: -L/a/lib -la\n"))
      .file("three/c.lx", package_file("c", "Cflags: -DC -I/c/inc\nLibs: -L/c/lib -lc\n"));
}

// Two orders meet in these texts. -D and -l follow the request, with a requirement after the
// package that needs it, so "a b" gives a, c, b. -I and -L follow the search path, where b's
// directory is first, so they come out as b, a, c even for the request "b a". A package reached
// twice keeps its last place: when both a and b require c the result is -la -lb -lc, and the
// request "c a" gives -la -lc.
CaseGroup worked_example_cases("flags_worked_example", [] {
  // Some rows call file() again for a path that worked_example has already filled; their expected
  // texts fit only the later content, so the second call has to win. The sysroot goes in front of
  // the -I and -L directories and leaves -D and -l alone. The trace is a single fragment, so its
  // four lines must be adjacent.
  return std::vector<Case>{
      worked_example("cflags").args({"--cflags", "a", "b"}).out(
          "-DA -DC -DB -I/b/inc -I/a/inc -I/c/inc \n"),
      worked_example("libs").args({"--libs", "a", "b"}).out(
          "-L/b/lib -L/a/lib -L/c/lib -la -lc -lb \n"),
      worked_example("cflags_and_libs")
          .args({"--cflags", "--libs", "a", "b"})
          .out("-DA -DC -DB -I/b/inc -I/a/inc -I/c/inc -L/b/lib -L/a/lib -L/c/lib -la -lc -lb \n"),
      worked_example("libs_only_l").args({"--libs-only-l", "a", "b"}).out("-la -lc -lb \n"),
      worked_example("libs_only_L").args({"--libs-only-L", "a", "b"}).out(
          "-L/b/lib -L/a/lib -L/c/lib \n"),
      worked_example("cflags_only_other").args({"--cflags-only-other", "a", "b"}).out(
          "-DA -DC -DB \n"),
      worked_example("cflags_only_I").args({"--cflags-only-I", "b", "a"}).out(
          "-I/b/inc -I/a/inc -I/c/inc \n"),
      worked_example("sysroot_cflags")
          .env("LODEX_SYSROOT_DIR", "/sr")
          .args({"--cflags", "a", "b"})
          .out("-DA -DC -DB -I/sr/b/inc -I/sr/a/inc -I/sr/c/inc \n"),
      worked_example("sysroot_libs")
          .env("LODEX_SYSROOT_DIR", "/sr")
          .args({"--libs", "a", "b"})
          .out("-L/sr/b/lib -L/sr/a/lib -L/sr/c/lib -la -lc -lb \n"),
      worked_example("shared_requirement_comes_after_both")
          .file("one/b.lx", package_file("b", "Requires: c\nLibs: -lb\n"))
          .args({"--libs-only-l", "a", "b"})
          .out("-la -lb -lc \n"),
      worked_example("requested_requirement_once")
          .args({"--libs-only-l", "c", "a"})
          .out("-la -lc \n"),
      worked_example("libs_other_and_l_share_a_section")
          .file("three/c.lx", package_file("c", "Libs: -pthread -lc -Wl,--as-needed\n"))
          .args({"--libs-only-other", "--libs-only-l", "a"})
          .out("-la -pthread -lc -Wl,--as-needed \n"),
      worked_example("trace_of_the_flags")
          .args({"--libs-only-l", "a", "b", "--debug"})
          .out("-la -lc -lb \n")
          .err_contains({"  pre-remove: a c b\n"
                         " post-remove: a c b\n"
                         "adding LIBS_OTHER | LIBS_l string \"-la -lc -lb \"\n"
                         "returning flags string \"-la -lc -lb \"\n"}),
  };
});

CaseGroup static_cases("flags_static", [] {
  // Only app is ever requested; pub and priv are reached through its Requires and
  // Requires.private, so a missing -lpriv shows that the private requirement was not followed.
  auto tree = [](std::string name) {
    return Case(std::move(name))
        .search("@DIR@")
        .file("app.lx", package_file("app", "Requires: pub\nRequires.private: priv\n"
                                            "Cflags: -DAPP\nLibs: -lapp\nLibs.private: -lm\n"))
        .file("pub.lx", package_file("pub", "Cflags: -DPUB\nLibs: -lpub\n"))
        .file("priv.lx", package_file("priv", "Cflags: -DPRIV\nLibs: -L/opt/priv -lpriv\n"));
  };
  // --libs leaves out Requires.private and Libs.private until --static is given, while --cflags
  // follows Requires.private either way. In the static line app's own -lm comes straight after
  // -lapp, before the libraries of its requirements. The last row needs two package lists in one
  // run: priv adds -DPRIV to the compiler flags but no -lpriv to the linker flags.
  return std::vector<Case>{
      tree("shared_libs_skip_private").args({"--libs", "app"}).out("-lapp -lpub \n"),
      tree("static_libs_follow_private")
          .args({"--static", "--libs", "app"})
          .out("-L/opt/priv -lapp -lm -lpriv -lpub \n"),
      tree("cflags_follow_private_always").args({"--cflags", "app"}).out("-DAPP -DPRIV -DPUB \n"),
      tree("cflags_and_shared_libs")
          .args({"--cflags", "--libs", "app"})
          .out("-DAPP -DPRIV -DPUB -lapp -lpub \n"),
  };
});

CaseGroup system_dir_cases("flags_system_dirs", [] {
  auto tree = [](std::string name) {
    return Case(std::move(name))
        .search("@DIR@")
        .file("sys.lx", package_file("sys", "Cflags: -I/usr/include -I/opt/sys/include\n"
                                            "Libs: -L/usr/lib -L/lib -L/opt/sys/lib -lsys\n"));
  };
  // The two ALLOW variables take effect by being set, as the empty values show. The two PATH
  // variables replace the default lists instead of adding to them: with /opt/sys/lib:/lib as the
  // library list, -L/usr/lib comes back while -L/lib and -L/opt/sys/lib go.
  return std::vector<Case>{
      tree("removed_by_default").args({"--cflags", "--libs", "sys"}).out(
          "-I/opt/sys/include -L/opt/sys/lib -lsys \n"),
      tree("allowed_by_environment")
          .env("LODEX_ALLOW_SYSTEM_CFLAGS", "")
          .env("LODEX_ALLOW_SYSTEM_LIBS", "")
          .args({"--cflags", "--libs", "sys"})
          .out("-I/usr/include -I/opt/sys/include -L/usr/lib -L/lib -L/opt/sys/lib -lsys \n"),
      tree("other_system_paths")
          .env("LODEX_SYSTEM_INCLUDE_PATH", "/opt/sys/include")
          .env("LODEX_SYSTEM_LIBRARY_PATH", "/opt/sys/lib:/lib")
          .args({"--cflags", "--libs", "sys"})
          .out("-I/usr/include -L/usr/lib -lsys \n"),
  };
});

// Each request kind reads only some optional lines. Three probe packages
// each hold one line that ends the run when it is read: a Requires of a
// missing package, a Requires.private of one, and a Libs.private with an
// undefined variable.
struct SwitchRow {
  // First half of the case name, so it must be unique among the rows: libs with probe_requires
  // becomes libs_probe_requires.
  const char* label;
  std::vector<std::string> args;
  // True means that the request reads that line, so the probe holding it must end the run with
  // status 1.
  bool requires_read, requires_private_read, libs_private_read;
  std::string out;  // when nothing ends the run; @KEY@ is the probe's key
};

CaseGroup switch_rule_cases("switch_rules", [] {
  // libs_private_read is true in exactly the rows whose args hold --static, even beside
  // --modversion. --libs alone does not read Requires.private, but does once --cflags or --static
  // joins it. A bare newline is the flags line with no flags in it, or the value of a variable the
  // package does not define.
  const SwitchRow rows[] = {
      {"no_output_option", {}, true, true, false, ""},
      {"exists", {"--exists"}, true, true, false, ""},
      {"version_option", {"--atleast-version=1"}, true, true, false, ""},
      {"static_alone", {"--static"}, true, true, true, ""},
      {"cflags", {"--cflags"}, true, true, false, "\n"},
      {"cflags_static", {"--cflags", "--static"}, true, true, true, "\n"},
      {"cflags_and_libs", {"--cflags-only-I", "--libs"}, true, true, false, "\n"},
      {"libs", {"--libs"}, true, false, false, "\n"},
      {"libs_only_l", {"--libs-only-l"}, true, false, false, "\n"},
      {"libs_static", {"--libs", "--static"}, true, true, true, "\n"},
      {"print_requires", {"--print-requires"}, true, false, false, ""},
      {"print_requires_static", {"--print-requires", "--static"}, true, false, true, ""},
      {"print_requires_private", {"--print-requires-private"}, false, true, false, ""},
      {"both_print_requires",
       {"--print-requires", "--print-requires-private"}, true, true, false, ""},
      {"modversion", {"--modversion"}, false, false, false, "1.0\n"},
      {"modversion_static", {"--modversion", "--static"}, false, false, true, "1.0\n"},
      {"variable", {"--variable=x"}, false, false, false, "\n"},
      {"print_variables", {"--print-variables"}, false, false, false, ""},
      {"print_provides", {"--print-provides"}, false, false, false, "@KEY@ = 1.0\n"},
  };
  struct Probe {
    const char* key;
    const char* line;
    // Selects the SwitchRow column that answers for this probe's line, so one loop serves every
    // probe; a further probe needs a column of its own.
    bool SwitchRow::*read;
  };
  const Probe probes[] = {
      {"probe_requires", "Requires: ghost\n", &SwitchRow::requires_read},
      {"probe_requires_private", "Requires.private: ghost\n", &SwitchRow::requires_private_read},
      {"probe_libs_private", "Libs.private: ${undefined}\n", &SwitchRow::libs_private_read},
  };
  std::vector<Case> cases;
  for (const SwitchRow& row : rows) {
    for (const Probe& probe : probes) {
      std::vector<std::string> args = row.args;
      // No expected error text is set below, so standard error must stay empty; without this
      // option a request such as --cflags would print why the run ended.
      args.push_back("--silence-errors");
      args.push_back(probe.key);
      const bool read = row.*probe.read;
      std::string out = row.out;
      // The guard matters because replace() throws when given npos; 5 is the length of @KEY@. For
      // probe_requires the text becomes "probe_requires = 1.0".
      if (auto at = out.find("@KEY@"); at != std::string::npos) out.replace(at, 5, probe.key);
      // When the line is read the row's own text is set aside and empty output is expected, so
      // lodex may not print part of an answer before it fails.
      cases.push_back(Case(std::string(row.label) + "_" + probe.key)
                          .search("@DIR@")
                          .file(std::string(probe.key) + ".lx", package_file(probe.key, probe.line))
                          .args(args)
                          .out(read ? "" : out)
                          .status(read ? 1 : 0));
    }
  }
  return cases;
});

}  // namespace
