// Requests and outputs: the exit status, the failure messages and the output
// stage.
#include "case.h"

namespace {

// A small tree: foo 1.2 (with variables and a URL) requires bar; bar has
// its own variables; old is version 0.5 with a URL.
Case tree(std::string name) {
  // Each call builds a new Case, so a table entry can chain more files or environment onto the
  // tree without touching other entries. The packages lie in pc/ under the case directory, which
  // is also the search path. Files put elsewhere, such as x/.lx below, are reached only by path.
  // bar is 2.0, so foo's "bar >= 1" is met, and baz adds neither flags nor variables.
  return Case(std::move(name))
      .search("@DIR@/pc")
      .file("pc/foo.lx", package_file("Foo", "prefix=/opt/foo\nlibdir=${prefix}/lib\n"
                                             "Requires: bar >= 1, baz\nURL: http://foo/\n"
                                             "Libs: -L${libdir} -lfoo\nCflags: -I${prefix}/include\n",
                                      "1.2"))
      .file("pc/bar.lx", package_file("Bar", "prefix=/opt/bar\nLibs: -lbar\n", "2.0"))
      .file("pc/baz.lx", package_file("Baz"))
      .file("pc/old.lx", package_file("Old", "URL: http://old.example/\n", "0.5"));
}

// The cases that set status 1 hold an unmet or malformed request, unreadable package data or a log
// that cannot be opened. Two of these messages ignore --silence-errors: the one for missing
// package names and the one for the log. An argument of blanks alone counts as no name at all. A
// run without an output option, such as plain "foo", answers through its exit status.
CaseGroup exit_status_cases("exit_status", [] {
  // The constraint cases rest on the versions in tree(): old is 0.5, so "old >= 1" fails, and bar
  // is exactly 2.0, so the strict "bar > 2.0" fails too. The second line, about where to find new
  // versions, is expected for old because its file has a URL; bar has none and gets one line.
  // Messages about malformed requests name '(command line arguments)' where a package file's path
  // would otherwise stand.
  return std::vector<Case>{
      tree("list_all_is_zero").args({"--list-all"}).out_contains({"foo", "Foo - the Foo package\n"}),
      tree("found_and_met_is_zero").args({"foo"}),
      tree("exists_found_is_zero").args({"--exists", "foo", "bar >= 2"}),
      tree("exists_missing_is_one_and_silent").args({"--exists", "foo", "nope"}).status(1),
      tree("exists_missing_with_print_errors")
          .args({"--exists", "--print-errors", "foo", "nope"})
          .status(1)
          .err(not_in_path("nope") + "No package 'nope' found\n"),
      tree("no_package_names").args({}).status(1).err(
          "Must specify package names on the command line\n"),
      tree("no_package_names_even_silenced")
          .args({"--silence-errors", "--cflags", "  "})
          .status(1)
          .err("Must specify package names on the command line\n"),
      tree("constraint_failed_is_one")
          .args({"--modversion", "old >= 1"})
          .status(1)
          .err("Requested 'old >= 1' but version of Old is 0.5\n"
               "You may find new versions of Old at http://old.example/\n"),
      tree("constraint_failed_without_url")
          .args({"--cflags", "bar > 2.0"})
          .status(1)
          .err("Requested 'bar > 2.0' but version of Bar is 2.0\n"),
      tree("log_cannot_be_opened_directory")
          .env("LODEX_LOG", "@DIR@")
          .args({"foo"})
          .status(1)
          .err("Cannot open log file: @DIR@\n"),
      tree("log_cannot_be_opened_missing_dir")
          .env("LODEX_LOG", "@DIR@/missing/log")
          .args({"--silence-errors", "--cflags", "foo"})
          .status(1)
          .err("Cannot open log file: @DIR@/missing/log\n"),
      tree("malformed_request_is_one").args({"foo >"}).status(1),
      tree("malformed_request_message")
          .args({"--cflags", "foo", ">=", ""})
          .status(1)
          .err("Comparison operator but no version after package name 'foo' in file '(command "
               "line arguments)'\n"),
      tree("unknown_operator_on_command_line")
          .args({"--modversion", "foo => 1"})
          .status(1)
          .err("Unknown version comparison operator '=>' after package name 'foo' in file "
               "'(command line arguments)'\n"),
      tree("empty_name_on_command_line")
          .args({"--modversion", "foo,"})
          .status(1)
          .err("Empty package name in Requires or Conflicts in file '(command line arguments)'\n"),
      tree("fatal_package_data_is_one")
          .file("pc/bad.lx", "Name: x\nName: y\n")
          .args({"--modversion", "bad"})
          .status(1)
          .err("Name field occurs twice in '@DIR@/pc/bad.lx'\n"),
      tree("fatal_package_data_silent_for_exists")
          .file("pc/bad.lx", "Name: x\nName: y\n")
          .args({"bad"})
          .status(1),
  };
});

// A missing package gives two messages in a fixed order: the long search-path text from
// not_in_path, then the short line. --short-errors drops just the first. --errors-to-stdout moves
// the text to the other stream and leaves the status at 1.
CaseGroup not_found_cases("not_found", [] {
  // One failing item does not end the check of the rest. With nope1, foo, nope2 and "old > 1", the
  // messages follow the order of the request, and foo, which is found, adds none. When a found
  // package needs a missing one, the short line also names the package that requires it: needy is
  // found, ghost is not, so the text says "required by 'needy'".
  return std::vector<Case>{
      tree("long_message_then_short")
          .args({"--cflags", "nope"})
          .status(1)
          .err(not_in_path("nope") + "No package 'nope' found\n"),
      tree("short_errors_drop_long_message")
          .args({"--short-errors", "--cflags", "nope"})
          .status(1)
          .err("No package 'nope' found\n"),
      tree("every_item_is_reported")
          .args({"--short-errors", "--libs", "nope1", "foo", "nope2", "old > 1"})
          .status(1)
          .err("No package 'nope1' found\n"
               "No package 'nope2' found\n"
               "Requested 'old > 1' but version of Old is 0.5\n"
               "You may find new versions of Old at http://old.example/\n"),
      tree("modversion_with_one_missing_prints_nothing")
          .args({"--modversion", "foo", "nope"})
          .status(1)
          .err(not_in_path("nope") + "No package 'nope' found\n"),
      tree("silence_errors_hides_messages").args({"--silence-errors", "--libs", "nope"}).status(1),
      tree("errors_to_stdout")
          .args({"--errors-to-stdout", "--short-errors", "--libs", "nope"})
          .status(1)
          .out("No package 'nope' found\n"),
      tree("missing_requirement_of_found_package")
          .file("pc/needy.lx", package_file("needy", "Requires: ghost\n"))
          .args({"--libs", "needy"})
          .status(1)
          .err(not_in_path("ghost") + "Package 'ghost', required by 'needy', not found\n"),
      tree("missing_requirement_short_errors")
          .file("pc/needy.lx", package_file("needy", "Requires: ghost\n"))
          .args({"--short-errors", "--libs", "needy"})
          .status(1)
          .err("Package 'ghost', required by 'needy', not found\n"),
  };
});

// The version options put one constraint on all requested packages, and a single failure makes the
// status 1. With a minimum of 1.5, bar (2.0) passes but foo (1.2) does not.
CaseGroup version_option_cases("version_options", [] {
  // The option replaces an operator written in the request: "foo < 1" is false for 1.2, yet the
  // case succeeds because only 1.2 >= 1.0 is tested. Messages show the replacing constraint, as in
  // 'foo >= 3'. An exact version needs the same components, so 1.2.0 does not match 1.2. A
  // constraint may come as one word or as three, and commas separate packages like spaces do.
  return std::vector<Case>{
      tree("atleast_tests_every_package").args({"--atleast-version=1.0", "foo", "bar"}),
      tree("atleast_fails_for_older").args({"--atleast-version", "1.5", "foo", "bar"}).status(1),
      tree("atleast_replaces_written_operator").args({"--atleast-version=1.0", "foo < 1"}),
      tree("exact_version").args({"--exact-version=1.2", "foo"}),
      tree("exact_version_fails").args({"--exact-version=1.2.0", "foo"}).status(1),
      tree("max_version").args({"--max-version=1.2", "foo"}),
      tree("max_version_fails").args({"--max-version=1.1", "foo"}).status(1),
      tree("exists_then_version_option").args({"--exists", "--max-version=1.1", "foo"}).status(1),
      tree("version_option_failure_with_print_errors")
          .args({"--print-errors", "--atleast-version=3", "foo"})
          .status(1)
          .err("Requested 'foo >= 3' but version of Foo is 1.2\n"
               "You may find new versions of Foo at http://foo/\n"),
      tree("request_as_one_word_or_three")
          .args({"--modversion", "foo >= 1.0", "bar"})
          .out("1.2\n2.0\n"),
      tree("request_as_three_words").args({"--modversion", "foo", ">=", "1.0", "bar"}).out("1.2\n2.0\n"),
      tree("request_with_commas").args({"--modversion", "foo,bar"}).out("1.2\n2.0\n"),
  };
});

CaseGroup log_cases("log", [] {
  // Makes an after() check that compares the whole log with the expected text. The text is
  // captured by value because the check runs long after this call has returned.
  auto log_is = [](std::string expected) {
    // An empty string means success; the runner adds any other text to the case's report.
    return [expected](const std::string& dir) -> std::string {
      // The log is read from the case directory after the run has ended and before that directory
      // is removed.
      std::string log = read_file(dir + "/log");
      return log == expected ? "" : "log file holds:\n" + log + "expected:\n" + expected;
    };
  };
  // The log gets one line per requested item, in request order, and new lines go after what the
  // file already held. An item without a constraint is written "(any) (null)", and a missing one
  // NOT-FOUND. A failed constraint is logged like a met one, as "old > 1" shows. With a version
  // option the line shows the option's constraint. The --list-all case names a log in a directory
  // that does not exist and still succeeds, since that run opens no log.
  return std::vector<Case>{
      tree("log_lines_per_item")
          .env("LODEX_LOG", "@DIR@/log")
          .file("log", "earlier line\n")
          .args({"foo", "bar >= 1", "nope", "old > 1"})
          .status(1)
          .after(log_is("earlier line\nfoo (any) (null)\nbar >= 1\nnope NOT-FOUND\nold > 1\n")),
      tree("log_with_version_option")
          .env("LODEX_LOG", "@DIR@/log")
          .args({"--atleast-version=0.1", "foo", "bar"})
          .after(log_is("foo >= 0.1\nbar >= 0.1\n")),
      tree("log_not_opened_for_list_all")
          .env("LODEX_LOG", "@DIR@/missing/log")
          .args({"--list-all"})
          .out_contains({"foo"}),
  };
});

// These cases fix the output byte for byte, down to blank lines and the space that ends a line of
// flags. When two output options clash, the first one given is carried out and the later one is
// named in a warning, with the status unaffected.
CaseGroup output_cases("outputs", [] {
  // Variables of different packages are parted by a blank line even when a package has none: foo,
  // baz, bar give foo's two names, two blank lines around the empty baz, then bar's name. The key
  // of a package given by path is what follows the last slash, less one ".lx": ".lx.lx" gives
  // ".lx", while ".lx" leaves nothing to print. Overriding prefix with /x also changes what is
  // derived from it, so libdir becomes /x/lib.
  return std::vector<Case>{
      tree("modversion_twice").args({"--modversion", "foo", "foo"}).out("1.2\n1.2\n"),
      tree("print_variables_separates_packages")
          .args({"--print-variables", "foo", "baz", "bar"})
          .out("libdir\nprefix\n\n\nprefix\n"),
      tree("print_variables_single").args({"--print-variables", "bar"}).out("prefix\n"),
      tree("print_provides").args({"--print-provides", "foo", "bar"}).out("foo = 1.2\nbar = 2.0\n"),
      tree("print_provides_by_path_drops_slash")
          .args({"--print-provides", "@DIR@/pc/bar.lx"})
          .out("bar = 2.0\n"),
      tree("print_provides_empty_key_prints_nothing")
          .file("x/.lx", package_file("dotty"))
          .args({"--print-provides", "x/.lx"}),
      tree("print_provides_key_from_last_slash")
          .file("x/.lx.lx", package_file("dotty"))
          .args({"--print-provides", "./x/.lx.lx"})
          .out(".lx = 1.0\n"),
      tree("print_requires_with_and_without_operator")
          .args({"--print-requires", "foo"})
          .out("bar >= 1\nbaz\n"),
      tree("print_requires_names_variant_by_key")
          .file("pc/bar-uninstalled.lx", package_file("Bar", "", "2.1"))
          .args({"--print-requires", "foo"})
          .out("bar-uninstalled\nbaz\n"),
      tree("variable_of_two_packages").args({"--variable=prefix", "foo", "bar"}).out(
          "/opt/foo /opt/bar\n"),
      tree("variable_nobody_defines").args({"--variable=nothing", "foo"}).out("\n"),
      tree("variable_global_override")
          .args({"--define-variable=prefix=/x", "--variable", "libdir", "foo"})
          .out("/x/lib\n"),
      tree("virtual_package_lx_path")
          .args({"--variable=lx_path", "lodex"})
          .out("@DEFAULT_PATH@\n"),
      tree("virtual_package_modversion").args({"--modversion", "lodex"}).out("@VERSION@\n"),
      tree("flags_empty_text_still_ends_line").args({"--cflags", "baz"}).out("\n"),
      tree("flags_text").args({"--libs", "foo"}).out("-L/opt/foo/lib -lfoo -lbar \n"),
      tree("refused_option_not_carried_out")
          .args({"--cflags", "--modversion", "foo"})
          .out("-I/opt/foo/include \n")
          .err("Ignoring incompatible output option \"--modversion\"\n"),
      tree("first_variable_wins")
          .args({"--variable=prefix", "--variable=libdir", "bar"})
          .out("/opt/bar\n")
          .err("Ignoring incompatible output option \"--variable\"\n"),
  };
});

CaseGroup requires_private_cases("print_requires_private", [] {
  // app names "both" twice, publicly with ">= 1" and privately without a constraint, so the cases
  // can tell how a repeated requirement is listed.
  auto graph = [](std::string name) {
    return Case(std::move(name))
        .search("@DIR@")
        .file("app.lx", package_file("app", "Requires: pub, both >= 1\n"
                                            "Requires.private: priv = 1.0, both\n"))
        .file("pub.lx", package_file("pub"))
        .file("priv.lx", package_file("priv"))
        .file("both.lx", package_file("both"));
  };
  // Asked for alone, the private list holds both of its items. Together with the public list,
  // "both" appears once, among the public items and without its ">= 1", and the private remainder
  // follows. Swapping the two options gives the same text.
  return std::vector<Case>{
      graph("alone_lists_every_private_item")
          .args({"--print-requires-private", "app"})
          .out("priv = 1.0\nboth\n"),
      graph("with_print_requires_public_first")
          .args({"--print-requires", "--print-requires-private", "app"})
          .out("pub\nboth\npriv = 1.0\n"),
      graph("private_then_public_option_order")
          .args({"--print-requires-private", "--print-requires", "app"})
          .out("pub\nboth\npriv = 1.0\n"),
  };
});

CaseGroup uninstalled_cases("uninstalled", [] {
  // The base tree has no uninstalled variant: top needs mid, mid needs low, and plain stands
  // alone. Each case adds the variant or the extra packages it is about.
  auto graph = [](std::string name) {
    return Case(std::move(name))
        .search("@DIR@")
        .file("top.lx", package_file("top", "Requires: mid\n"))
        .file("mid.lx", package_file("mid", "Requires: low\n"))
        .file("low.lx", package_file("low"))
        .file("plain.lx", package_file("plain"));
  };
  // Status 0 means that a variant was found among the requested packages or anywhere in what they
  // require; low-uninstalled is reached from top through mid. Cycles must end: ring1 and ring2
  // require each other, and ring2 also itself, yet the answer is 1 without a variant and 0 once
  // ring2 leads to low-uninstalled. A missing requirement is reported as an error, not passed over
  // as "no variant".
  return std::vector<Case>{
      graph("none_uninstalled").args({"--uninstalled", "top", "plain"}).status(1),
      graph("requested_variant")
          .file("plain-uninstalled.lx", package_file("plain"))
          .args({"--uninstalled", "top", "plain"}),
      graph("indirect_requirement_variant")
          .file("low-uninstalled.lx", package_file("low"))
          .args({"--uninstalled", "top"}),
      graph("variant_disabled")
          .file("low-uninstalled.lx", package_file("low"))
          .env("LODEX_DISABLE_UNINSTALLED", "")
          .args({"--uninstalled", "top"})
          .status(1),
      graph("cycle_without_variant_ends")
          .file("ring1.lx", package_file("ring1", "Requires: ring2\n"))
          .file("ring2.lx", package_file("ring2", "Requires: ring1, ring2\n"))
          .args({"--uninstalled", "ring1"})
          .status(1),
      graph("cycle_with_variant")
          .file("ring1.lx", package_file("ring1", "Requires: ring2\n"))
          .file("ring2.lx", package_file("ring2", "Requires: ring1, low\n"))
          .file("low-uninstalled.lx", package_file("low"))
          .args({"--uninstalled", "ring1"}),
      graph("missing_requirement_is_fatal")
          .file("broken.lx", package_file("broken", "Requires: ghost\n"))
          .args({"--uninstalled", "broken"})
          .status(1)
          .err(not_in_path("ghost") + "Package 'ghost', required by 'broken', not found\n"),
  };
});

}  // namespace
