// Outside input of every kind: each ends in the specified result or a clear
// message and the specified exit status, never a crash or a hang.

#include "case.h"

namespace {

// A text with its NUL bytes, from a literal.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
  // N counts the NUL that ends the literal, so N - 1 leaves that one out and keeps those inside:
  // "a\0b" has N = 4 and gives 3 bytes. A string built from the pointer alone would stop at the
  // first NUL.
  return std::string(literal, N - 1);
}

// The case's own directory is the whole search path, so a file added as "p.lx" is found as package
// p with no further setting.
Case in_tree(std::string name) { return Case(std::move(name)).search("@DIR@"); }

CaseGroup bytes_cases("bad_input_bytes", [] {
  // Each line has a NUL in it, and the expected results use only what stands before it: "1\0.5" is
  // version 1, and "Requires: \0ghost" requires nothing. In the last line the NUL comes before the
  // colon, so "second" must not become the name. The space in "v=1\0 2" matters, since "\02" would
  // be a single octal escape.
  const std::string nul_file = bytes(
      "Name: a\0junk\nVersion: 1\0.5\nDescription: d\0\nURL: http://a/\0x\n"
      "Requires: \0ghost\nConflicts: \0ghost\nLibs: -la\0 -lb\nCflags: -I/x\0 -I/y\n"
      "v=1\0 2\nName\0: second\n");
  // Broken UTF-8 (\xc3\x28 starts a two-byte character but does not finish it) stands beside valid
  // characters. A hex escape takes in every hex digit after it, so the byte following one here
  // must not be 0-9 or a-f. The name "v\xff" is no variable name: --print-variables is to list w
  // alone.
  const std::string high_file =
      "Name: \xff\xfe\nVersion: 1.\xc3\x28\nDescription: \x80\x81 caf\xc3\xa9\n"
      "URL: http://\xe9/\nv\xff=ignored\nw=\xc3\xa9\xff\n"
      "Libs: -l\xe9t\xe9 -L/\xff\nCflags: -I/\xc3\xa9 -D\xf0\x9f\x98\x80\n";
  // Text fields come back byte for byte, while in flags each high byte gets its own backslash, two
  // for the two bytes of \xc3\xa9. Flags do not keep the order of the file or of the options:
  // high_file has -l before -L and -I before -D, yet -D, -I, -L, -l is expected, with a space
  // after each.
  return std::vector<Case>{
      in_tree("nul_ends_each_field").file("n.lx", nul_file).args({"--modversion", "n"}).out("1\n"),
      in_tree("nul_in_flags").file("n.lx", nul_file).args({"--libs", "--cflags", "n"}).out(
          "-I/x -la \n"),
      in_tree("nul_in_variable").file("n.lx", nul_file).args({"--variable=v", "n"}).out("1\n"),
      in_tree("nul_in_requires_and_conflicts")
          .file("n.lx", nul_file)
          .args({"--print-requires", "n"})
          .out(""),
      in_tree("high_bytes_kept").file("h.lx", high_file).args({"--modversion", "h"}).out(
          "1.\xc3\x28\n"),
      in_tree("high_bytes_escaped_in_flags")
          .file("h.lx", high_file)
          .args({"--cflags", "--libs", "h"})
          .out("-D\\\xf0\\\x9f\\\x98\\\x80 -I/\\\xc3\\\xa9 -L/\\\xff -l\\\xe9t\\\xe9 \n"),
      in_tree("high_bytes_in_variables")
          .file("h.lx", high_file)
          .args({"--print-variables", "h"})
          .out("w\n"),
      in_tree("high_bytes_in_list")
          .file("h.lx", high_file)
          .args({"--list-all"})
          .out("h \xff\xfe - \x80\x81 caf\xc3\xa9\n"),
      in_tree("high_bytes_in_requirement_name")
          .file("r.lx", package_file("r", "Requires: p\xff\n"))
          .args({"--short-errors", "--libs", "r"})
          .status(1)
          .err("Package 'p\xff', required by 'r', not found\n"),
      in_tree("high_bytes_on_command_line")
          .args({"--short-errors", "--modversion", "\xff\xfe"})
          .status(1)
          .err("No package '\xff\xfe' found\n"),
  };
});

CaseGroup size_cases("bad_input_size", [] {
  const int digits = 10000;
  // A 1 and 10000 zeros, 10001 digits, too large for a built-in integer type. The 10000 nines
  // asked for below are one digit shorter, so this version is the newer one although its first
  // digit is smaller.
  const std::string big_version = "1" + std::string(digits, '0');
  // Also 10001 digits, and different from big_version only in the last one, so a comparison that
  // stops early would take the two for equal.
  const std::string bigger_version = "1" + std::string(digits - 1, '0') + "1";
  // Lambdas followed by () run while this list is built. Those given to generate and out_made are
  // only stored, which keeps the largest texts out of the list.
  return std::vector<Case>{
      in_tree("line_of_50_megabytes")
          .generate([](const std::string& dir) {
            // 50 << 20 is 52428800 bytes of x on a single line. The expected output repeats the
            // count, so the two must change together.
            write_file(dir + "/big.lx", package_file("big", "Libs: -l" + std::string(50 << 20, 'x') + "\n"));
          })
          .args({"--libs", "big"})
          .out_made([] { return "-l" + std::string(50 << 20, 'x') + " \n"; }),
      in_tree("million_lines")
          .generate([](const std::string& dir) {
            std::string content;
            for (int i = 0; i < 1000000; ++i)
              content += i % 2 ? "unknown" + std::to_string(i) + ": x\n" : "# comment\n";
            // The package's fields come after the million lines, so its version can be printed
            // only once all of them have been read past.
            write_file(dir + "/many.lx", content + package_file("many"));
          })
          .args({"--modversion", "many"})
          .out("1.0\n"),
      in_tree("versions_of_10000_digits")
          .file("v.lx", package_file("v", "", big_version))
          .file("user.lx", package_file("user", "Requires: v >= " + big_version + "\n"))
          .args({"user", "v >= " + big_version}),
      in_tree("versions_of_10000_digits_atleast")
          .file("v.lx", package_file("v", "", big_version))
          .args({"--atleast-version=" + std::string(digits, '9'), "v"}),
      in_tree("versions_of_10000_digits_too_old")
          .file("v.lx", package_file("v", "", big_version))
          .args({"--print-errors", "--atleast-version=" + bigger_version, "v"})
          .status(1)
          .err("Requested 'v >= " + bigger_version + "' but version of v is " + big_version + "\n"),
      in_tree("names_10000_on_command_line")
          .generate([](const std::string& dir) {
            for (int i = 0; i < 100; ++i)
              write_file(dir + "/p" + std::to_string(i) + ".lx", package_file("p" + std::to_string(i)));
          })
          .args([] {
            std::vector<std::string> words = {"--exists"};
            // The remainder keeps the names within the 100 files written above: the last word, i =
            // 9999, is p99. Each package is thus named 100 times.
            for (int i = 0; i < 10000; ++i) words.push_back("p" + std::to_string(i % 100));
            return words;
          }()),
      in_tree("ring_of_1000")
          .generate([](const std::string& dir) {
            // The remainder closes the ring: r999 requires (999 + 1) % 1000, which is r0.
            // Following requirements without noting the packages already met would never end.
            for (int i = 0; i < 1000; ++i)
              write_file(dir + "/r" + std::to_string(i) + ".lx",
                         package_file("r" + std::to_string(i),
                                      "Requires: r" + std::to_string((i + 1) % 1000) +
                                          "\nLibs: -lr" + std::to_string(i) + "\n"));
          })
          .args({"--libs", "r0"})
          .out([] {
            std::string libs;
            // Each library is expected once, in the order the ring is walked from r0, and r0 does
            // not appear again when r999 leads back to it.
            for (int i = 0; i < 1000; ++i) libs += "-lr" + std::to_string(i) + " ";
            return libs + "\n";
          }()),
      in_tree("package_with_10000_requirements")
          .generate([](const std::string& dir) {
            std::string requires_line = "Requires:";
            for (int i = 0; i < 10000; ++i) {
              const std::string name = "w" + std::to_string(i);
              write_file(dir + "/" + name + ".lx", package_file(name, "Libs: -l" + name + "\n"));
              // The first name follows the colon after a space, the later ones after a comma:
              // "Requires: w0, w1, w2".
              requires_line += (i ? ", " : " ") + name;
            }
            write_file(dir + "/hub.lx", package_file("hub", requires_line + "\nLibs: -lhub\n"));
          })
          .args({"--libs", "hub"})
          .out([] {
            std::string libs = "-lhub ";
            // The hub's own library comes first, then those it requires in the order of its
            // Requires line.
            for (int i = 0; i < 10000; ++i) libs += "-lw" + std::to_string(i) + " ";
            return libs + "\n";
          }()),
  };
});

CaseGroup syntax_cases("bad_input_syntax", [] {
  // The cases about a last byte append their line after package_file without a newline, so that
  // the backslash or "${" really ends the file. A variable is not yet defined while its own value
  // is read, hence the error for a=${a}/x. With --define-variable=a=/g the result is /g and not
  // /g/x: the value from the command line replaces the one in the file.
  return std::vector<Case>{
      in_tree("operator_without_version")
          .file("p.lx", package_file("p", "Requires: foo >=\n"))
          .args({"--libs", "p"})
          .status(1)
          .err("Comparison operator but no version after package name 'foo' in file "
               "'@DIR@/p.lx'\n"),
      in_tree("unclosed_single_quote")
          .file("p.lx", package_file("p", "Libs: -L'/opt\n"))
          .args({"--libs", "p"})
          .status(1)
          .err_contains({"Couldn't parse Libs field into an argument vector: ", "'", "\n"}),
      in_tree("unclosed_double_quote")
          .file("p.lx", package_file("p", "Cflags: -I\"/opt\n"))
          .args({"--cflags", "p"})
          .status(1)
          .err_contains({"Couldn't parse Cflags field into an argument vector: ", "\"", "\n"}),
      in_tree("backslash_last_byte_in_flags")
          .file("p.lx", package_file("p") + "Libs: -lx\\")
          .args({"--libs", "p"})
          .status(1)
          .err_contains({"Couldn't parse Libs field into an argument vector: ", "\\", "\n"}),
      in_tree("backslash_last_byte_in_text")
          .file("p.lx", "Name: p\nVersion: 1\nDescription: ends in \\")
          .args({"--modversion", "p"})
          .out("1\n"),
      in_tree("reference_opened_at_last_byte")
          .file("p.lx", package_file("p") + "URL: ${")
          .args({"--modversion", "p"})
          .status(1)
          .err("Variable '' not defined in '@DIR@/p.lx'\n"),
      in_tree("variable_in_terms_of_itself")
          .file("p.lx", package_file("p", "a=${a}/x\n"))
          .args({"--variable=a", "p"})
          .status(1)
          .err("Variable 'a' not defined in '@DIR@/p.lx'\n"),
      in_tree("variable_redefined_in_terms_of_itself")
          .file("p.lx", package_file("p", "a=1\na=${a}2\n"))
          .args({"--variable=a", "p"})
          .status(1)
          .err("Duplicate definition of variable 'a' in '@DIR@/p.lx'\n"),
      in_tree("self_reference_with_global_value")
          .file("p.lx", package_file("p", "a=${a}/x\n"))
          .args({"--define-variable=a=/g", "--variable=a", "p"})
          .out("/g\n"),
  };
});

CaseGroup filesystem_cases("bad_input_filesystem", [] {
  // Where one/x.lx is no readable package file, version 2.0 shows that the search went on to the
  // next directory. The FIFO has no writer, so a plain blocking open for reading would hang. The
  // locked directory needs an unprivileged run because root is not held back by mode 0, and it is
  // listed after the file inside it because that mode would keep other users from creating the
  // file.
  return std::vector<Case>{
      Case("fifo_named_like_package_file")
          .search("@DIR@/one:@DIR@/two")
          .fifo("one/x.lx")
          .file("two/x.lx", package_file("x", "", "2.0"))
          .args({"--modversion", "x"})
          .out("2.0\n"),
      Case("directory_named_like_package_file")
          .search("@DIR@/one:@DIR@/two")
          .dir("one/x.lx")
          .file("two/x.lx", package_file("x", "", "2.0"))
          .args({"--modversion", "x"})
          .out("2.0\n"),
      Case("dangling_link_named_like_package_file")
          .search("@DIR@/one:@DIR@/two")
          .symlink("one/x.lx", "@DIR@/missing.lx")
          .file("two/x.lx", package_file("x", "", "2.0"))
          .args({"--modversion", "x"})
          .out("2.0\n"),
      Case("package_file_path_is_a_directory")
          .search("")
          .dir("dir.lx")
          .args({"--modversion", "./dir.lx"})
          .status(1)
          .err("Failed to read './dir.lx': Is a directory\nNo package './dir.lx' found\n"),
      Case("unreadable_search_directory")
          .unprivileged()
          .env("LODEX_DEBUG_SPEW", "")
          .search("@DIR@/locked:@DIR@/open")
          .file("locked/x.lx", package_file("x", "", "1.0"))
          .dir("locked", 0)
          .file("open/x.lx", package_file("x", "", "2.0"))
          .args({"--modversion", "x"})
          .out("2.0\n")
          .err_contains({"Cannot open directory '@DIR@/locked' in package search path: Permission "
                         "denied\n",
                         "Scanning directory '@DIR@/open'\n"}),
      Case("search_path_not_a_directory")
          .search("@DIR@/file:@DIR@/d")
          .file("file", "not a directory")
          .file("d/x.lx", package_file("x"))
          .args({"--modversion", "x"})
          .out("1.0\n"),
      Case("empty_and_duplicate_components")
          .env("LODEX_DEBUG_SPEW", "")
          .search(":@DIR@/a::@DIR@/a:")
          .file("a/x.lx", package_file("x"))
          .args({"--modversion", "x"})
          .out("1.0\n")
          .err_contains({"Cannot open directory '' in package search path: No such file or directory\n",
                         "Scanning directory '@DIR@/a'\n",
                         "Scanning directory '@DIR@/a'\n",
                         "File 'x.lx' ignored, we already know about package 'x'\n",
                         "Path position of 'x' is 1\n"}),
      Case("log_naming_a_directory")
          .search("@DIR@")
          .file("x.lx", package_file("x"))
          .env("LODEX_LOG", "@DIR@")
          .args({"x"})
          .status(1)
          .err("Cannot open log file: @DIR@\n"),
      Case("log_in_missing_directory")
          .search("@DIR@")
          .file("x.lx", package_file("x"))
          .env("LODEX_LOG", "@DIR@/no/such/log")
          .args({"x"})
          .status(1)
          .err("Cannot open log file: @DIR@/no/such/log\n"),
  };
});

}  // namespace
