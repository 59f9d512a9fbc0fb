// Answering for a target: profile files good and bad, the derived profile
// of a Debian multiarch triplet, the environment over the profile, and the
// program named after its target.
#include "case.h"

namespace {

// A sysroot holding the package file of a library built for the target,
// installed with prefix /usr in its multiarch directory, and the profile
// targets/board.lxtarget that describes it.
const std::string kDemo =
    "prefix=/usr\n"
    "libdir=${prefix}/lib/aarch64-linux-gnu\n"
    "includedir=${prefix}/include\n" +
    package_file("demo", "Libs: -L${libdir} -L/usr/lib -ldemo\nCflags: -I${includedir}/demo -I/usr/include\n");
// Relative to the case's directory. kBoard's Path spells the same directory out, so a change here
// needs the same change there, or the board cases no longer find demo.
const std::string kDemoDir = "sysroot/usr/lib/aarch64-linux-gnu/lodex";
const std::string kBoard =
    "# The board's SDK\n"
    "sysroot=@DIR@/sysroot\n"
    "Sysroot: ${sysroot}\n"
    "Path: ${sysroot}/usr/lib/aarch64-linux-gnu/lodex:\\\n"
    "      ${sysroot}/usr/share/lodex\n"
    "System.library.path: /usr/lib/aarch64-linux-gnu:/lib/aarch64-linux-gnu\n"
    "Define: vendor=acme\n";

// An empty profile writes no profile file; an empty target still sets LODEX_TARGET, to the empty
// string. A given profile goes to targets/board.lxtarget whatever the target is called, so a case
// about another target's file has to add that file itself.
Case for_target(std::string name, std::string target, std::string profile = kBoard) {
  Case c(std::move(name));
  // Nothing here creates @DIR@/none, so a profile is found only if the search goes on to the
  // second directory.
  c.env("LODEX_TARGET", std::move(target))
      .env("LODEX_TARGET_PATH", "@DIR@/none:@DIR@/targets")
      .file(kDemoDir + "/demo.lx", kDemo);
  if (!profile.empty()) c.file("targets/board.lxtarget", profile);
  return c;
}

Case board(std::string name) { return for_target(std::move(name), "board"); }

// What lodex says of a target it knows no profile of.
std::string unknown_target(const std::string& name) {
  // The text depends on LODEX_TARGET_PATH as for_target sets it: both directories are listed in
  // order, and the file to write is suggested in the first one, none. A change of that path must
  // be made here too.
  return "Unknown target '" + name + "': there is no " + name +
         ".lxtarget in @DIR@/none, @DIR@/targets or @TARGET_DIR@, and " + name +
         " is not a Debian multiarch triplet (such as aarch64-linux-gnu)\n"
         "To describe the target, write its profile @DIR@/none/" +
         name +
         ".lxtarget (or put it into a directory named by LODEX_TARGET_PATH), for example:\n"
         "  Sysroot: /path/to/sysroot\n"
         "  Path: /path/to/sysroot/usr/lib/lodex:/path/to/sysroot/usr/share/lodex\n"
         "See lodex.lxtarget(5).\n";
}

// The triplet stands in the first two directories and not in the shared one. There is no @DIR@ in
// it, as the derived profile brings no sysroot.
const std::string kDerivedPath =
    "/usr/local/lib/aarch64-linux-gnu/lodex:/usr/lib/aarch64-linux-gnu/lodex:/usr/share/lodex\n";

// In the first case demo's libdir is /usr/lib/aarch64-linux-gnu, which kBoard lists as a system
// directory, so that -L goes and -L/usr/lib stays with the sysroot in front.
// derived_triplet_system_dirs leaves out the same directory but has no sysroot, hence plain
// -L/usr/lib. With a profile of just a Path line, or with no target, it is the other way round:
// -L/usr/lib goes and the multiarch directory stays. So the -L in an expected output tells whose
// system directories were applied.
CaseGroup profile_cases("target_profiles", [] {
  return std::vector<Case>{
      // The sysroot goes in front of -I and -L; the target's system
      // directories are left out, the build machine's /usr/lib is not.
      board("sysroot_and_system_dirs")
          .args({"--cflags", "--libs", "demo"})
          .out("-I@DIR@/sysroot/usr/include/demo -L@DIR@/sysroot/usr/lib -ldemo \n"),
      board("define_is_a_global_variable").args({"--variable=vendor", "demo"}).out("acme\n"),
      board("sysroot_variable").args({"--variable=lx_sysrootdir", "demo"}).out("@DIR@/sysroot\n"),
      board("path_is_the_built_in_path")
          .args({"--variable=lx_path", "lodex"})
          .out("@DIR@/sysroot/usr/lib/aarch64-linux-gnu/lodex:@DIR@/sysroot/usr/share/lodex\n"),
      board("define_twice_with_the_command_line")
          .args({"--print-errors", "--define-variable=vendor=other", "--modversion", "demo"})
          .status(1)
          .err("Variable 'vendor' defined twice globally\n"),
      // Without error printing on, the run still says why it fails.
      board("define_twice_says_so_always")
          .args({"--define-variable=vendor=other", "--print-errors", "--modversion", "demo"})
          .status(1)
          .err("Variable 'vendor' defined twice globally: @DIR@/targets/board.lxtarget:7 defines it, and "
               "--define-variable again\n"),
      board("define_twice_silenced_still_says_so")
          .args({"--silence-errors", "--define-variable=vendor=other", "--exists", "demo"})
          .status(1)
          .err("Variable 'vendor' defined twice globally: @DIR@/targets/board.lxtarget:7 defines it, and "
               "--define-variable again\n"),
      board("debug_names_the_profile")
          .args({"--debug", "--modversion", "demo"})
          .out("1.0\n")
          .err_contains({"Target 'board': using the profile '@DIR@/targets/board.lxtarget'\n",
                         "Looking for package 'demo'\n"}),
      // Without a file, a Debian multiarch triplet has a derived profile.
      for_target("derived_triplet", "aarch64-linux-gnu", "")
          .args({"--variable=lx_path", "lodex"})
          .out(kDerivedPath),
      for_target("derived_triplet_system_dirs", "aarch64-linux-gnu", "")
          .env("LODEX_PATH", "@DIR@/" + kDemoDir)
          .args({"--libs", "demo"})
          .out("-L/usr/lib -ldemo \n"),
      // (A triplet whose profile a Debian package of lodex does not
      // install into the built-in directory.)
      for_target("derived_debug", "riscv64-linux-gnu", "")
          .args({"--debug", "--exists", "lodex"})
          .err_contains({"Target 'riscv64-linux-gnu': no profile file, using the profile derived for a Debian "
                         "multiarch triplet\n"}),
      // A file wins over the derived profile.
      for_target("file_before_derived", "aarch64-linux-gnu", "")
          .file("targets/aarch64-linux-gnu.lxtarget", "Path: @DIR@/" + kDemoDir + "\n")
          .args({"--libs", "demo"})
          .out("-L/usr/lib/aarch64-linux-gnu -ldemo \n"),
      for_target("empty_target_is_none", "", "")
          .env("LODEX_LIBDIR", "@DIR@/" + kDemoDir)
          .args({"--libs", "demo"})
          .out("-L/usr/lib/aarch64-linux-gnu -ldemo \n"),
      // Profiles that cannot be used, and names no profile is found for.
      for_target("unknown_key", "board", "Sysroot: /s\nPaht: /p\n")
          .args({"--libs", "demo"})
          .status(1)
          .err("@DIR@/targets/board.lxtarget:1: there is no Path line: a profile names the directories "
               "of the target's package files\n"
               "@DIR@/targets/board.lxtarget:2: unknown key 'Paht': the keys are Path, Sysroot, "
               "System.include.path, System.library.path and Define\n"),
      for_target("every_error_is_reported", "board",
                 "Path: /p\nPath: /q\nSysroot:\nDefine: lx_sysrootdir=/x\nDefine vendor\nsysroot ${sysroot}\n"
                 "Define: v=${nowhere}\n")
          .args({"--libs", "demo"})
          .status(1)
          .err("@DIR@/targets/board.lxtarget:2: Path is given twice (first on line 1)\n"
               "@DIR@/targets/board.lxtarget:3: Sysroot is empty: leave the line out for a target without "
               "a sysroot\n"
               "@DIR@/targets/board.lxtarget:4: Define cannot set 'lx_sysrootdir', which lodex defines "
               "itself\n"
               "@DIR@/targets/board.lxtarget:5: a line of a profile is 'Key: value' or 'name=value'\n"
               "@DIR@/targets/board.lxtarget:6: a line of a profile is 'Key: value' or 'name=value'\n"
               "@DIR@/targets/board.lxtarget:7: the variable 'nowhere' is not defined before this line\n"),
      for_target("missing_file", "board", "")
          .args({"--libs", "demo"})
          .status(1)
          .err(unknown_target("board")),
      for_target("missing_file_for_a_check", "board", "")
          .args({"--exists", "demo"})
          .status(1)
          .err(unknown_target("board")),
      for_target("not_a_target_name", "../targets/board")
          .args({"--libs", "demo"})
          .status(1)
          .err("'../targets/board' is not a target name: a target is named with letters, digits, '.', '_', "
               "'+' and '-', such as aarch64-linux-gnu\n"),
      for_target("profile_is_a_directory", "board", "")
          .dir("targets/board.lxtarget")
          .args({"--libs", "demo"})
          .status(1)
          .err("Failed to read '@DIR@/targets/board.lxtarget': Is a directory\n"),
      // What needs no package is still answered.
      for_target("version_without_a_profile", "board", "").args({"--version"}).out("@VERSION@\n"),
      for_target("lodex_version_without_a_profile", "board", "").args({"--atleast-lodex-version=1"}),
  };
});

// LODEX_PATH comes first, LODEX_LIBDIR replaces the profile's path,
// LODEX_SYSROOT_DIR its sysroot, the system paths its system directories.
CaseGroup environment_cases("target_environment", [] {
  // Each case starts from the board profile and sets one variable, so the difference from the
  // profile cases shows what it replaces. user/demo.lx has version 2.0 against 1.0 in the sysroot,
  // so the answer tells which was found first. With LODEX_LIBDIR set, demo is not found though
  // demo.lx still lies in the profile's directory. With /usr/lib as the system library path the
  // filter turns round: -L/usr/lib goes and the multiarch directory stays, now with the sysroot in
  // front.
  return std::vector<Case>{
      board("lodex_path_first")
          .env("LODEX_PATH", "@DIR@/user")
          .file("user/demo.lx", package_file("demo", "", "2.0"))
          .args({"--modversion", "demo"})
          .out("2.0\n"),
      board("libdir_replaces_the_path")
          .env("LODEX_LIBDIR", "@DIR@/user")
          .file("user/other.lx", package_file("other"))
          .args({"--short-errors", "--modversion", "other", "demo"})
          .status(1)
          .err("No package 'demo' found\n"),
      board("sysroot_dir_replaces_the_sysroot")
          .env("LODEX_SYSROOT_DIR", "/elsewhere")
          .args({"--cflags", "demo"})
          .out("-I/elsewhere/usr/include/demo \n"),
      board("system_library_path_replaces_the_profiles")
          .env("LODEX_SYSTEM_LIBRARY_PATH", "/usr/lib")
          .args({"--libs", "demo"})
          .out("-L@DIR@/sysroot/usr/lib/aarch64-linux-gnu -ldemo \n"),
      board("system_include_path_replaces_the_profiles")
          .env("LODEX_SYSTEM_INCLUDE_PATH", "/usr/include/demo")
          .args({"--cflags", "demo"})
          .out("-I@DIR@/sysroot/usr/include \n"),
  };
});

// The target is what stands before "-lodex" in the program's name: aarch64-linux-gnu-lodex gives
// the triplet, myboard-lodex gives myboard, and plain lodex gives none. The first case does not
// set LODEX_TARGET, while for_target with an empty name sets it to the empty string; both must
// lead to the program's name.
CaseGroup program_name_cases("target_program_name", [] {
  // vendor is defined in the board profile alone, so acme shows which of the two targets was used.
  // The last case sets LODEX_LIBDIR because without a target nothing else points at demo's
  // directory.
  return std::vector<Case>{
      Case("triplet_lodex")
          .program_name("aarch64-linux-gnu-lodex")
          .args({"--variable=lx_path", "lodex"})
          .out(kDerivedPath),
      // LODEX_TARGET wins over the program's name; empty, it names none.
      for_target("environment_before_name", "board")
          .program_name("aarch64-linux-gnu-lodex")
          .args({"--variable=vendor", "demo"})
          .out("acme\n"),
      for_target("empty_environment_leaves_it_to_the_name", "", "")
          .program_name("aarch64-linux-gnu-lodex")
          .args({"--variable=lx_path", "lodex"})
          .out(kDerivedPath),
      for_target("unknown_name", "", "")
          .program_name("myboard-lodex")
          .args({"--libs", "demo"})
          .status(1)
          .err(unknown_target("myboard")),
      for_target("own_name_is_no_target", "", "")
          .program_name("lodex")
          .env("LODEX_LIBDIR", "@DIR@/" + kDemoDir)
          .args({"--libs", "demo"})
          .out("-L/usr/lib/aarch64-linux-gnu -ldemo \n"),
  };
});

}  // namespace
