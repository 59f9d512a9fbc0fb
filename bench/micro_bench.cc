// Micro-benchmarks of the reader's hot paths and of the engine's inner loops
// (Google Benchmark). Each reader benchmark reports bytes per second, so that
// its cost per byte of package file can be read off.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "build_config.h"
#include "client/environment.h"
#include "client/target_profile.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/version.h"
#include "engine/walk.h"
#include "reader/file_reader.h"
#include "reader/line_reader.h"
#include "reader/module_list.h"
#include "reader/read_context.h"
#include "reader/shell_words.h"
#include "reader/value.h"
#include "test_support/package_graph.h"

using namespace lodex::impl;

namespace {

// An engine as a fresh run has it, its output kept in memory.
struct BenchEngine {
  // These settings are made once per benchmark function, ahead of its timed loop, so no
  // measurement includes them.
  BenchEngine() : engine(output, system_dirs, system_io()) {
    engine.builtin_search_path = LODEX_DEFAULT_LX_PATH;
    define_global_variable(engine, "lx_sysrootdir", "/");
    // The value is the literal text $(top_builddir): the parentheses are those of a make variable,
    // and C++ leaves them as they are.
    define_global_variable(engine, "lx_top_builddir", "$(top_builddir)");
  }
  // Members are initialized in the order they are declared, so output and system_dirs must stay
  // above engine, whose constructor is given both.
  Output output;
  SystemDirs system_dirs = system_dirs_from({});
  Engine engine;
};

// A file like those of a desktop system: variables, a few requirements with
// versions, flags that name the variables.
const char kDesktopFile[] =
    "prefix=/usr\n"
    "includedir=${prefix}/include\n"
    "libdir=${prefix}/lib/x86_64-linux-gnu\n"
    "\n"
    "targets=broadway wayland x11\n"
    "binary_version=4.0.0\n"
    "\n"
    "Name: Toolkit\n"
    "Description: A graphical user interface library\n"
    "Version: 4.8.3\n"
    "Requires: pango >=  1.50.0, pangocairo >=  1.50.0, gdk-pixbuf-2.0 >=  2.30.0, cairo >=  1.14.0\n"
    "Requires.private: epoxy >= 1.4, fribidi >= 1.0.6, harfbuzz >= 2.6.0, xkbcommon >= 0.2.0\n"
    "Libs: -L${libdir} -ltoolkit-4\n"
    "Libs.private: -lm -pthread\n"
    "Cflags: -I${includedir}/toolkit-4.0 -mfpmath=sse -msse -msse2\n";

// A generated file with many exact requirements, like those of the dense
// benchmark tree.
std::string dense_file(int requirements) {
  // The fixed seed makes each call with the same count return the same text, so runs can be
  // compared and a caller may combine offsets from separate calls.
  std::mt19937 random(1);
  std::string requires_line;
  for (int k = 0; k < requirements; ++k) {
    // The range ends at 298, so the file, which is d299, cannot require itself. The same number
    // may be drawn twice, which leaves a duplicate requirement in the list.
    const int j = std::uniform_int_distribution<int>(0, 298)(random);
    if (k) requires_line += ", ";
    // The version follows from the number alone: j = 298 gives "d298 = 5.12.298", since 298 % 7 is
    // 4 and 298 % 13 is 12. The file's own version, 6.0.299, fits the same rule.
    requires_line += "d" + std::to_string(j) + " = " + std::to_string(1 + j % 7) + "." +
                     std::to_string(j % 13) + "." + std::to_string(j);
  }
  return "prefix=/opt/d299\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\n"
         "Name: d299\nDescription: The d299 library, generated for benchmarks\nVersion: 6.0.299\n"
         "Requires: " +
         requires_line +
         "\nLibs: -L${libdir} -ld299\nLibs.private: -lm -pthread\n"
         "Cflags: -I${includedir}/d299 -DHAVE_d299=1\n";
}

// Comments, continued lines and carriage returns: the lines that are
// rewritten.
const char kRewrittenLines[] =
    "# A package file with comments\r\n"
    "prefix=/usr # the prefix\r\n"
    "Description: a description \\\r\n"
    "  continued on the next line\r\n"
    "Cflags: -DHASH=\\#1 # and a comment\r\n";

void BM_ReadLines(benchmark::State& state, std::string text) {
  std::string content, scratch;
  for (auto _ : state) {
    // Every pass reads a new copy through non-const pointers, so nothing done to the bytes carries
    // over to the next pass. The copy is inside the timed loop and counts towards the result.
    content = text;
    ByteSource source{content.data(), content.data() + content.size()};
    std::string_view line;
    size_t lines = 0;
    while (read_one_line(source, scratch, line)) lines++;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
// The second argument names the case, shown as BM_ReadLines/desktop, and what follows it is passed
// on as the text parameter.
BENCHMARK_CAPTURE(BM_ReadLines, desktop, std::string(kDesktopFile));
BENCHMARK_CAPTURE(BM_ReadLines, rewritten, std::string(kRewrittenLines));

void BM_ParseModuleList(benchmark::State& state, std::string text) {
  BenchEngine bench;
  std::vector<ModuleItem> items;
  for (auto _ : state) {
    parse_module_list(bench.engine.diagnostics, text, "p.lx", items);
    benchmark::DoNotOptimize(items.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  // The size after the last pass is taken as the count for every pass, which relies on
  // parse_module_list leaving the items of one call in the vector, not of all calls.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(items.size()));
}
BENCHMARK_CAPTURE(BM_ParseModuleList, names, std::string("glib-2.0, gobject-2.0, gio-2.0, gmodule-2.0, zlib"));
BENCHMARK_CAPTURE(BM_ParseModuleList, versions,
                  std::string("pango >=  1.50.0, pangocairo >=  1.50.0, gdk-pixbuf-2.0 >=  2.30.0, cairo >=  1.14.0"));
// This cuts out the bare requirement list: 10 is the length of "Requires: ", and the list ends at
// the newline before Libs. With the label at P and that newline at L, it takes L - P - 10
// characters from P + 10. The four calls agree because of the fixed seed.
BENCHMARK_CAPTURE(BM_ParseModuleList, dense,
                  dense_file(40).substr(dense_file(40).find("Requires: ") + 10,
                                        dense_file(40).find("\nLibs") - dense_file(40).find("Requires: ") - 10));

void BM_SubstituteValue(benchmark::State& state, std::string value) {
  BenchEngine bench;
  // This is the reader's own package buffer, and the ReadContext below is made from the same
  // reader, so the variables have to be set here before the loop starts.
  PackageBuilder& package = bench.engine.reader.buffers.package;
  package.reset("/usr/lib/x86_64-linux-gnu/lodex");
  package.add_variable("prefix", "/usr");
  package.add_variable("includedir", "/usr/include");
  package.add_variable("libdir", "/usr/lib/x86_64-linux-gnu");
  TextBuffer scratch;
  for (auto _ : state) {
    // One file per value: what substitution may insert is counted per file.
    ReadContext file{bench.engine.reader, "p.lx", {}};
    // The result is only a view, so it is used at once, before another pass hands the same scratch
    // buffer out again.
    const std::string_view result = trim_and_sub(file, value, scratch);
    benchmark::DoNotOptimize(result.data());
  }
  // The rate is per byte of input, not of output: ${libdir} counts as 9 bytes although its value
  // has 25.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(value.size()));
}
BENCHMARK_CAPTURE(BM_SubstituteValue, plain, std::string(" The toolkit library, generated for benchmarks "));
BENCHMARK_CAPTURE(BM_SubstituteValue, references, std::string("-I${includedir}/toolkit-4.0 -L${libdir} -ltoolkit-4"));

void BM_SplitShellWords(benchmark::State& state, std::string text) {
  std::vector<std::string_view> words;
  std::vector<std::string> storage;
  std::string error;
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so later passes need not grow it again.
    words.clear();
    benchmark::DoNotOptimize(split_shell_words(text, words, storage, error));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK_CAPTURE(BM_SplitShellWords, plain, std::string("-I/usr/include/toolkit-4.0 -mfpmath=sse -msse -msse2 -pthread"));
// Without the C++ escapes the text holds \"x\" and a single-quoted path with a space, so by shell
// rules it is three words, not four.
BENCHMARK_CAPTURE(BM_SplitShellWords, quoted, std::string("-DNAME=\\\"x\\\" -I'/opt/my dir/include' -lfoo"));

void BM_EscapeForShell(benchmark::State& state, std::string text) {
  std::string out;
  for (auto _ : state) {
    // The function appends, so without this the string would grow with every pass.
    out.clear();
    append_escaped_for_shell(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK_CAPTURE(BM_EscapeForShell, plain, std::string("-I/usr/include/toolkit-4.0"));
BENCHMARK_CAPTURE(BM_EscapeForShell, special, std::string("-DNAME=\"a b\""));

// A whole file read into a record, with the switches of a run that asks for
// compiler flags, or of one that only checks existence (which keeps the
// fewest parts).
void BM_ParseFile(benchmark::State& state, std::string text, bool keep_everything) {
  BenchEngine bench;
  ReaderSwitches switches;
  // Requires.private is to be read as well, so both settings of keep_everything start from the
  // same switch here.
  switches.ignore_requires_private = false;
  if (!keep_everything) switches.keep = KeptParts::nothing();
  std::string content;
  for (auto _ : state) {
    content = text;
    // The record goes out of scope at the end of each pass, so the cost of destroying it is timed
    // along with the parsing.
    PackageFilePtr file = parse_package_bytes(bench.engine.reader, content, "/usr/share/lodex/p.lx", switches);
    benchmark::DoNotOptimize(file.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK_CAPTURE(BM_ParseFile, desktop, std::string(kDesktopFile), true);
BENCHMARK_CAPTURE(BM_ParseFile, desktop_exists, std::string(kDesktopFile), false);
BENCHMARK_CAPTURE(BM_ParseFile, dense, dense_file(30), true);
BENCHMARK_CAPTURE(BM_ParseFile, dense_exists, dense_file(30), false);

void BM_CompareVersions(benchmark::State& state) {
  // The first two components are equal and the third is 6 against 10, where comparing as numbers
  // and comparing as text give opposite orders.
  const std::string a = "2.74.6-2+deb12u1", b = "2.74.10";
  for (auto _ : state) benchmark::DoNotOptimize(compare_versions(a.c_str(), b.c_str()));
}
BENCHMARK(BM_CompareVersions);

void BM_CompareEqualVersions(benchmark::State& state) {
  // Equal strings offer no early difference to stop at.
  const std::string a = "1.11.105", b = "1.11.105";
  for (auto _ : state) benchmark::DoNotOptimize(version_test(Comparison::eq, a.c_str(), b.c_str()));
}
BENCHMARK(BM_CompareEqualVersions);

void BM_CompareLongVersions(benchmark::State& state) {
  // Both are 10,000 digits long and differ only in the last one, so neither the length nor an
  // early digit decides, and the number fits no built-in integer type.
  const std::string a(10000, '9'), b = std::string(9999, '9') + "8";
  for (auto _ : state) benchmark::DoNotOptimize(compare_versions(a.c_str(), b.c_str()));
}
BENCHMARK(BM_CompareLongVersions);

// Layers of two packages, each requiring both of the next layer.
struct Lattice {
  explicit Lattice(int layers) {
    for (int i = 0; i < layers * 2; ++i) packages.push_back(graph.add("p" + std::to_string(i)));
    // Layer n holds packages 2n and 2n + 1. The bound leaves out the last two packages, which have
    // no next layer to require.
    for (int i = 0; i + 2 < layers * 2; ++i) {
      // Both packages of a layer get the same target: i = 4 and i = 5 each give 6, so p4 and p5
      // both require p6 and p7.
      const int next = (i / 2 + 1) * 2;
      graph.set_requirements(packages[i], {packages[next], packages[next + 1]});
    }
  }
  PackageGraph graph;
  std::vector<Package*> packages;
};

void BM_RequirementClosure(benchmark::State& state) {
  Lattice lattice(static_cast<int>(state.range(0)));
  BenchEngine bench;
  const std::vector<Package*> top = {lattice.packages[0]};
  for (auto _ : state) benchmark::DoNotOptimize(requirement_closure(bench.engine, top, false));
}
// The argument is the number of layers. From p0 the paths to the last layer number 2 to the power
// of layers - 1, so 60 and 1000 can finish only if shared packages are not walked again for each
// path.
BENCHMARK(BM_RequirementClosure)->Arg(8)->Arg(16)->Arg(60)->Arg(1000);

// The literal walk visits every path: it doubles with every layer.
void BM_LiteralWalk(benchmark::State& state) {
  Lattice lattice(static_cast<int>(state.range(0)));
  BenchEngine bench;
  for (auto _ : state) {
    // The list is made anew in each pass, because the walk adds to it; building and destroying it
    // is part of the time.
    std::deque<Package*> list;
    prepend_literal_walk(bench.engine, lattice.packages[0], false, list);
    benchmark::DoNotOptimize(list);
  }
}
// Following every path from p0 through n layers makes 2^n - 1 visits: 255 for 8, 4,095 for 12 and
// 65,535 for 16. That growth is why the arguments stay small.
BENCHMARK(BM_LiteralWalk)->Arg(8)->Arg(12)->Arg(16);

// A target profile of many Define lines: reading it is linear in them.
void BM_ReadProfileDefines(benchmark::State& state) {
  std::string content = "Path: /sdk/usr/lib/lodex\n";
  // Each line defines a different name, v0, v1 and so on, so no definition repeats an earlier one.
  // The ${lxfiledir} is literal text for the profile reader.
  for (int64_t i = 0; i < state.range(0); ++i) content += "Define: v" + std::to_string(i) + "=${lxfiledir}/x\n";
  for (auto _ : state) {
    const ProfileReading reading = read_target_profile("board", "/sdk/board.lxtarget", content);
    benchmark::DoNotOptimize(reading.profile.variables.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
  // Complexity() below fits a growth curve to the times, and needs this number as the size of each
  // run.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadProfileDefines)->Arg(1000)->Arg(10000)->Arg(40000)->Complexity();

}  // namespace

// This expands to main, so it stands outside the unnamed namespace. The registrations above have
// run by then, as they initialize static objects.
BENCHMARK_MAIN();
