// Finding packages, uninstalled variants, file names, the listing, and the
// checks made on every loaded package.
#include "case.h"

namespace {

// Checks how a package name turns into a file, and what is verified once the file is loaded. The
// groups go from the search path to the choice of uninstalled variants, then to --list-all, and
// last to missing fields, version requirements, conflicts and requirement cycles. The trees often
// hold several candidates for one name with different versions, so the version printed by
// --modversion tells which file was used.
CaseGroup search_cases("search", [] {
  // An entry that cannot be used, such as a directory called x.lx or a dangling link, does not end
  // the search: the 2.0 in the next directory is found. Through a working link the package is
  // known by the link's name, so x gives the 3.0 of y.lx. An empty LODEX_LIBDIR means no
  // directories at all, not the default path. The trailing slash case reads the trace because only
  // there does the joined file name show, with a single slash.
  return std::vector<Case>{
      Case("lodex_path_before_libdir")
          .env("LODEX_PATH", "@DIR@/user")
          .search("@DIR@/system")
          .file("user/x.lx", package_file("x", "", "2.0"))
          .file("system/x.lx", package_file("x", "", "1.0"))
          .args({"--modversion", "x"})
          .out("2.0\n"),
      Case("empty_libdir_searches_nothing")
          .search("")
          .args({"--short-errors", "--modversion", "x"})
          .status(1)
          .err("No package 'x' found\n"),
      Case("trailing_slash_and_root")
          .env("LODEX_DEBUG_SPEW", "")
          .search("@DIR@/d/")
          .file("d/x.lx", package_file("x"))
          .args({"--modversion", "x"})
          .out("1.0\n")
          .err_contains({"Will find package 'x' in file '@DIR@/d/x.lx'\n"}),
      Case("subdirectory_named_like_package_is_skipped")
          .search("@DIR@/one:@DIR@/two")
          .dir("one/x.lx")
          .file("two/x.lx", package_file("x", "", "2.0"))
          .args({"--modversion", "x"})
          .out("2.0\n"),
      Case("dangling_link_is_skipped")
          .search("@DIR@/one:@DIR@/two")
          .symlink("one/x.lx", "@DIR@/nowhere.lx")
          .file("two/x.lx", package_file("x", "", "2.0"))
          .args({"--modversion", "x"})
          .out("2.0\n"),
      Case("link_to_package_file_is_followed")
          .search("@DIR@/one")
          .file("real/y.lx", package_file("y", "", "3.0"))
          .symlink("one/x.lx", "@DIR@/real/y.lx")
          .args({"--modversion", "x"})
          .out("3.0\n"),
      Case("empty_and_missing_components_are_skipped")
          .search(":@DIR@/missing::@DIR@/d:")
          .file("d/x.lx", package_file("x"))
          .args({"--modversion", "x"})
          .out("1.0\n"),
      Case("lodex_name_is_the_virtual_package")
          .search("@DIR@")
          .file("lodex.lx", package_file("impostor", "", "0.1"))
          .args({"--modversion", "lodex"})
          .out("@VERSION@\n"),
  };
});

CaseGroup variant_cases("variants", [] {
  auto tree = [](std::string name) {
    // Both files carry the name foo, so the foo-uninstalled printed by --print-provides can come
    // only from the file name. The versions 1.0 and 1.1 tell the two apart.
    return Case(std::move(name))
        .search("@DIR@")
        .file("foo.lx", package_file("foo", "Libs: -lfoo\n", "1.0"))
        .file("foo-uninstalled.lx", package_file("foo", "Libs: -L/build/foo -lfoo\n", "1.1"));
  };
  // A plain foo is swapped for foo-uninstalled unless LODEX_DISABLE_UNINSTALLED is set, and then
  // --libs loses -L/build/foo. A request by file name is taken literally: ./foo.lx gives 1.0
  // although the variant lies beside it. Such names resolve against the working directory, which
  // is the case directory. A missing file gives two messages, the failed open and then the unknown
  // package.
  return std::vector<Case>{
      tree("uninstalled_preferred").args({"--modversion", "foo"}).out("1.1\n"),
      tree("uninstalled_provides_its_own_key").args({"--print-provides", "foo"}).out(
          "foo-uninstalled = 1.1\n"),
      tree("disabled_preference")
          .env("LODEX_DISABLE_UNINSTALLED", "1")
          .args({"--libs", "foo"})
          .out("-lfoo \n"),
      tree("variant_by_its_own_name").args({"--modversion", "foo-uninstalled"}).out("1.1\n"),
      tree("by_file_name_no_variant").args({"--modversion", "./foo.lx"}).out("1.0\n"),
      tree("by_file_name_missing_file")
          .args({"--modversion", "./gone.lx"})
          .status(1)
          .err("Failed to open './gone.lx': No such file or directory\n"
               "No package './gone.lx' found\n"),
  };
});

CaseGroup listing_cases("list_all", [] {
  // Keys are padded to the longest one plus a space: short is filled up to the 17 characters of
  // a-much-longer-key. The width also counts packages that are left out, which is why ok is padded
  // as far as secret needs. That case must run unprivileged, since root could read a file of mode
  // 0. An unreadable file is reported and skipped with status 0, but a package without a version
  // ends the listing with status 1. Requirements on the missing ghost do no harm here.
  return std::vector<Case>{
      Case("pads_keys_and_ignores_requires")
          .search("@DIR@/a:@DIR@/b")
          .file("a/short.lx", package_file("Short", "Requires: ghost\n"))
          .file("b/a-much-longer-key.lx", package_file("Long", "Requires.private: ghost\n"))
          .args({"--list-all"})
          .out_lines("short             Short - the Short package\n"
                     "a-much-longer-key Long - the Long package\n"),
      Case("one_line_per_key")
          .search("@DIR@")
          .file("only.lx", package_file("Only"))
          .args({"--list-all"})
          .out("only Only - the Only package\n"),
      Case("variant_listed_under_its_key")
          .search("@DIR@")
          .file("foo.lx", package_file("Foo"))
          .file("foo-uninstalled.lx", package_file("FooU"))
          .args({"--list-all"})
          .out_lines("foo-uninstalled FooU - the FooU package\n"
                     "foo-uninstalled FooU - the FooU package\n"),
      Case("lodex_file_lists_virtual_package")
          .search("@DIR@")
          .file("lodex.lx", package_file("impostor"))
          .args({"--list-all"})
          .out("lodex lodex - lodex is a system for managing compile/link flags for libraries\n"),
      Case("unreadable_package_is_left_out")
          .unprivileged()
          .search("@DIR@")
          .file("ok.lx", package_file("Ok"))
          .file("secret.lx", package_file("Secret"), 0)
          .args({"--list-all"})
          .out("ok     Ok - the Ok package\n")
          .err("Failed to open '@DIR@/secret.lx': Permission denied\n"),
      Case("broken_package_ends_the_listing")
          .search("@DIR@")
          .file("broken.lx", "Name: broken\n")
          .args({"--list-all"})
          .status(1)
          .err("Package 'broken' has no Version: field\n"),
  };
});

CaseGroup verify_cases("verify", [] {
  auto tree = [](std::string name) {
    // c is the package that constraints are tested against, at version 1.5; its URL appears in the
    // hint for an unmet version. mid puts c one step further away, so that p can reach it without
    // naming it in Requires.
    return Case(std::move(name))
        .search("@DIR@")
        .file("c.lx", package_file("c", "URL: http://c/\n", "1.5"))
        .file("mid.lx", package_file("mid", "Requires: c\n"));
  };
  // The checks stop at the first failure: a file lacking both Name and Version is reported for
  // Name alone. A conflict is tested against indirect requirements too, so p conflicts with the c
  // that only mid requires, as 1.5 < 2 holds; with c > 2 it does not, and the empty flags line is
  // printed. A conflict without a version matches any version and is shown as (any) (any).
  // Requirement cycles must end with each package once, so p and q requiring each other give -lp
  // -lq.
  return std::vector<Case>{
      tree("missing_version_field")
          .file("p.lx", "Name: p\nDescription: d\n")
          .args({"--cflags", "p"})
          .status(1)
          .err("Package 'p' has no Version: field\n"),
      tree("missing_name_reported_first")
          .file("p.lx", "Description: d\n")
          .args({"--cflags", "p"})
          .status(1)
          .err("Package 'p' has no Name: field\n"),
      tree("empty_file")
          .file("p.lx", "")
          .args({"--cflags", "p"})
          .status(1)
          .err("Package file '@DIR@/p.lx' appears to be empty\nPackage 'p' has no Name: field\n"),
      tree("required_version_not_met")
          .file("p.lx", package_file("p", "Requires: c >= 2\n"))
          .args({"--libs", "p"})
          .status(1)
          .err("Package 'p' requires 'c >= 2' but version of c is 1.5\n"
               "You may find new versions of c at http://c/\n"),
      tree("conflict_through_a_requirement")
          .file("p.lx", package_file("p", "Requires: mid\nConflicts: c < 2\n"))
          .args({"--libs", "p"})
          .status(1)
          .err("Version 1.5 of c creates a conflict.\n(c < 2 conflicts with p 1.0)\n"),
      tree("conflict_without_version")
          .file("p.lx", package_file("p", "Requires: c\nConflicts: c\n"))
          .args({"--libs", "p"})
          .status(1)
          .err("Version 1.5 of c creates a conflict.\n(c (any) (any) conflicts with p 1.0)\n"),
      tree("no_conflict_when_constraint_false")
          .file("p.lx", package_file("p", "Requires: mid\nConflicts: c > 2\n"))
          .args({"--libs", "p"})
          .out("\n"),
      tree("self_requirement_ends")
          .file("p.lx", package_file("p", "Requires: p\nLibs: -lp\n"))
          .args({"--libs", "p"})
          .out("-lp \n"),
      tree("mutual_requirement_ends")
          .file("p.lx", package_file("p", "Requires: q\nLibs: -lp\n"))
          .file("q.lx", package_file("q", "Requires: p\nLibs: -lq\n"))
          .args({"--libs", "p"})
          .out("-lp -lq \n"),
  };
});

}  // namespace
