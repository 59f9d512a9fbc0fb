// The answer as data (lodex_query_answer): the model of the examples, typed
// flags against the printed text, library files, and failed questions.
#include <glib.h>
#include <gtest/gtest.h>
#include <lodex/lodex.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "api/handles.h"
#include "build_config.h"
#include "test_support/api_answer.h"
#include "test_support/temp_dir.h"

namespace {

const std::string kExamples = LODEX_EXAMPLES_DIR;

std::vector<std::string> examples_environment() {
  return {"LODEX_PATH=" + kExamples + "/lib/lodex:" + kExamples + "/share/lodex", "LODEX_LIBDIR="};
}

// What the program answers, through the library, for the same question.
lodex::Answer program(lodex::Client& client, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"lodex"};
  argv.insert(argv.end(), args.begin(), args.end());
  return client.run(argv);
}

std::string joined_texts(const lodex::Answer& answer) {
  std::string text;
  for (const lodex::Answer::Flag& flag : answer.flags()) text.append(flag.text).append(" ");
  return text + "\n";
}

std::vector<std::string> strings(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

TEST(AnswerTest, ModelOfTheExamples) {
  lodex::Client client(examples_environment());
  const lodex::Answer answer = client.answer("libimage, libwidget >= 0.1");
  ASSERT_EQ(answer.status(), 0) << answer.err();
  EXPECT_EQ(answer.out(), program(client, {"--cflags", "--libs", "libimage, libwidget >= 0.1"}).out());

  std::vector<std::string> keys;
  for (const lodex::Answer::Package& package : answer.packages()) {
    keys.emplace_back(package.key);
    // Each version is the one --modversion prints.
    EXPECT_EQ(std::string(*package.version) + "\n", program(client, {"--modversion", std::string(package.key)}).out());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"libimage", "libjpeg", "libpng", "zlib", "xproto", "libwidget-uninstalled"}));
  const lodex::Answer::Package widget = answer.packages().back();
  EXPECT_TRUE(widget.uninstalled);
  EXPECT_TRUE(widget.requested);
  EXPECT_FALSE(answer.packages()[1].requested);
  EXPECT_EQ(*answer.packages()[0].file, kExamples + "/lib/lodex/libimage.lx");
  EXPECT_EQ(answer.packages()[0].variables.front().first, "prefix");

  std::vector<std::string> edges;
  for (const lodex::Answer::Requirement& edge : answer.requirements())
    edges.push_back(std::string(edge.from.value_or("(question)")) + " -> " + std::string(edge.to) + " as " +
                    std::string(edge.name) + (edge.is_private ? " private" : "") +
                    (edge.op ? " " + std::string(*edge.op) + " " + std::string(*edge.version) : ""));
  EXPECT_EQ(edges, (std::vector<std::string>{
                       "(question) -> libimage as libimage",
                       "(question) -> libwidget-uninstalled as libwidget >= 0.1",
                       "libimage -> libpng as libpng >= 1.6",
                       "libimage -> xproto as xproto",
                       "libimage -> libjpeg as libjpeg private >= 8",
                       "libpng -> zlib as zlib >= 1.2.3",
                       "libwidget-uninstalled -> libimage as libimage >= 2",
                   }));
  ASSERT_EQ(answer.conflicts().size(), 1u);
  EXPECT_EQ(answer.conflicts()[0].from, "libimage");
  EXPECT_EQ(answer.conflicts()[0].name, "libpng");
  EXPECT_EQ(*answer.conflicts()[0].op, "<");
}

// Each field's flags as items: the texts (joined, the program's text), the
// kinds, and the argv words a build tool passes, which keep together what a
// field keeps together.
TEST(AnswerTest, TypedFlagsFollowThePrintedText) {
  struct Case {
    std::string fields;
    std::vector<std::string> items;  // "kind: word | word"
  };
  const std::vector<Case> cases = {
      {"Libs: -framework Cocoa -lz", {"4: -framework | Cocoa", "1: -lz"}},
      {"Libs: -Wl,--whole-archive /opt/x/libfoo.a -Wl,--no-whole-archive -lbar",
       {"4: -Wl,--whole-archive", "4: /opt/x/libfoo.a", "4: -Wl,--no-whole-archive", "1: -lbar"}},
      {"Libs: -L'/opt/my dir/lib' -l\"with space\" -pthread",
       {"2: -L/opt/my dir/lib", "1: -lwith space", "4: -pthread"}},
      {"Cflags: '-DX=a b' -idirafter /opt/after -I/opt/inc -I\"/opt/sp ace\"",
       {"16: -DX=a b", "16: -idirafter | /opt/after", "8: -I/opt/inc", "8: -I/opt/sp ace"}},
      {"Cflags: -DQ=\\\"quoted\\\" -D'$$HOME'", {"16: -DQ=\"quoted\"", "16: -D$HOME"}},
      {"Cflags: '-DP=C:\\dir\\'", {"16: -DP=C:\\dir\\"}},  // backslashes, one at the end
      // Neighbours that are equal are one flag.
      {"Libs: -lx -lx -L/a -lx\nCflags: -DA -DA", {"16: -DA", "2: -L/a", "1: -lx"}},
      // An option that takes the next word is one flag with it, whatever
      // the field does with it.
      {"Cflags: -isystem /a -include x.h -iquote 'q d' -DX -imacros m.h",
       {"16: -isystem | /a", "16: -include | x.h", "16: -iquote | q d", "16: -DX", "16: -imacros | m.h"}},
      {"Libs: -Xlinker -rpath -Xlinker /r -lz -arch x86_64 -z now",
       {"4: -Xlinker | -rpath", "4: -Xlinker | /r", "1: -lz", "4: -arch | x86_64", "4: -z | now"}},
      // -Xlinker takes -z: the -z is no option of its own.
      {"Libs: -Xlinker -z -Xlinker defs", {"4: -Xlinker | -z", "4: -Xlinker | defs"}},
      // Nothing after it, or only the linker's flags after the compiler's.
      {"Libs: -L/l -Xlinker\nCflags: -isystem", {"16: -isystem", "2: -L/l", "4: -Xlinker"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("p.lx", "Name: p\nVersion: 1\nDescription: d\n" + c.fields + "\n");
    lodex::Client client(std::vector<std::string>{"LODEX_PATH=" + dir.path(), "LODEX_LIBDIR="});
    const lodex::Answer answer = client.answer("p");
    ASSERT_EQ(answer.status(), 0) << answer.err();
    EXPECT_EQ(joined_texts(answer), program(client, {"--cflags", "--libs", "p"}).out()) << c.fields;
    std::vector<std::string> items, all_words;
    for (const lodex::Answer::Flag& flag : answer.flags()) {
      std::string item = std::to_string(flag.kind) + ":";
      for (size_t i = 0; i < flag.words.size(); ++i) item += (i ? " | " : " ") + std::string(flag.words[i]);
      items.push_back(item);
      EXPECT_EQ(flag.package, "p");
      for (std::string_view word : flag.words) all_words.emplace_back(word);
    }
    EXPECT_EQ(items, c.items) << c.fields;
    // A shell given the printed text passes exactly these words.
    int argc = 0;
    char** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(answer.out().data(), &argc, &argv, nullptr)) << answer.out();
    EXPECT_EQ(std::vector<std::string>(argv, argv + argc), all_words) << c.fields;
    g_strfreev(argv);
  }
}

// Two packages each with "-isystem DIR": each pair one flag of its package,
// in the printed order.
TEST(AnswerTest, SeparateArgumentsStayWithTheirOptionAcrossPackages) {
  TempDir dir;
  dir.write("a.lx", "Name: a\nVersion: 1\nDescription: d\nRequires: b\nCflags: -isystem /a/inc\n"
                    "Libs: -Xlinker --push-state -la -Xlinker --pop-state\n");
  dir.write("b.lx", "Name: b\nVersion: 1\nDescription: d\nCflags: -isystem /b/inc\nLibs: -Xlinker -rpath=/b -lb\n");
  lodex::Client client(std::vector<std::string>{"LODEX_PATH=" + dir.path(), "LODEX_LIBDIR="});
  const lodex::Answer answer = client.answer("a");
  ASSERT_EQ(answer.status(), 0) << answer.err();
  EXPECT_EQ(joined_texts(answer), program(client, {"--cflags", "--libs", "a"}).out());
  std::vector<std::string> flags;
  for (const lodex::Answer::Flag& flag : answer.flags()) {
    std::string item = std::string(flag.package) + ":";
    for (std::string_view word : flag.words) item.append(" ").append(word);
    flags.push_back(item + " = " + std::string(flag.text));
  }
  EXPECT_EQ(flags, (std::vector<std::string>{
                       "a: -isystem /a/inc = -isystem /a/inc",
                       "b: -isystem /b/inc = -isystem /b/inc",
                       "a: -Xlinker --push-state = -Xlinker --push-state",
                       "a: -la = -la",
                       "a: -Xlinker --pop-state = -Xlinker --pop-state",
                       "b: -Xlinker -rpath=/b = -Xlinker -rpath=/b",
                       "b: -lb = -lb",
                   }));
}

// The variables as the answer used them: a variable the caller defines
// takes the place of the file's own, as lodex --variable says.
TEST(AnswerTest, VariablesAreThoseTheAnswerUsed) {
  TempDir dir;
  dir.write("v.lx", "prefix=/usr\nlibdir=${prefix}/lib\nName: v\nVersion: 1\nDescription: d\nLibs: -L${libdir}\n");
  lodex::Client client(std::vector<std::string>{"LODEX_PATH=" + dir.path(), "LODEX_LIBDIR="});
  client.define_variable("prefix", "/srv/x");
  const lodex::Answer answer = client.answer("v");
  ASSERT_EQ(answer.status(), 0) << answer.err();
  const std::vector<lodex::Answer::Package> packages = answer.packages();
  ASSERT_EQ(packages.size(), 1u);
  std::vector<std::string> variables;
  for (const auto& [name, value] : packages[0].variables) {
    variables.push_back(std::string(name) + "=" + std::string(value));
    EXPECT_EQ(std::string(value) + "\n", program(client, {"--variable=" + std::string(name), "v"}).out()) << name;
  }
  EXPECT_EQ(variables, (std::vector<std::string>{"prefix=/srv/x", "libdir=/srv/x/lib"}));
}

// A package file asked for by its path has the key lodex prints for it
// (--print-provides), as one found by its name has: "latin", not "/latin".
TEST(AnswerTest, AFileAskedForByItsPathIsKeyedByItsName) {
  TempDir dir;
  dir.write("sub/latin.lx", "Name: Latin\nVersion: 1\nDescription: d\nRequires: base\nLibs: -llatin\n");
  dir.write("lx/base.lx", "Name: base\nVersion: 2\nDescription: d\n");
  lodex::Client client(std::vector<std::string>{"LODEX_PATH=" + dir.path() + "/lx", "LODEX_LIBDIR="});
  for (const std::string& path : {dir.path() + "/sub/latin.lx", dir.path() + "/sub/./latin.lx"}) {
    const lodex::Answer answer = client.answer(path);
    ASSERT_EQ(answer.status(), 0) << answer.err();
    ASSERT_EQ(answer.packages().size(), 2u);
    EXPECT_EQ(answer.packages()[0].key, "latin");
    EXPECT_EQ(program(client, {"--print-provides", path}).out(), "latin = 1\n");
    EXPECT_EQ(answer.requirements()[0].to, "latin");
    EXPECT_EQ(answer.requirements()[1].from, "latin");
    EXPECT_EQ(answer.flags()[0].package, "latin");
  }
  // Where a package of the closure has that key already, the key stays
  // lodex's own: no two packages share one.
  dir.write("lx/latin.lx", "Name: other\nVersion: 3\nDescription: d\n");
  dir.write("sub/both.lx", "Name: both\nVersion: 1\nDescription: d\nRequires: latin\n");
  const lodex::Answer answer = client.answer(dir.path() + "/sub/both.lx " + dir.path() + "/sub/latin.lx");
  ASSERT_EQ(answer.status(), 0) << answer.err();
  std::vector<std::string> keys;
  for (const lodex::Answer::Package& package : answer.packages()) keys.emplace_back(package.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"both", "latin", "/latin", "base"}));
}

TEST(AnswerTest, SysrootGoesIntoTheWordsOfDirectories) {
  TempDir dir;
  dir.write("p.lx", "Name: p\nVersion: 1\nDescription: d\nCflags: -I/inc\nLibs: -L/opt/lib -lp\n");
  lodex::Client client(
      std::vector<std::string>{"LODEX_PATH=" + dir.path(), "LODEX_LIBDIR=", "LODEX_SYSROOT_DIR=/sys root"});
  const lodex::Answer answer = client.answer("p");
  ASSERT_EQ(answer.flags().size(), 3u);
  EXPECT_EQ(answer.flags()[0].text, "-I/sys root/inc");
  EXPECT_EQ(strings(answer.flags()[0].words), std::vector<std::string>{"-I/sys root/inc"});
  EXPECT_EQ(strings(answer.flags()[1].words), std::vector<std::string>{"-L/sys root/opt/lib"});
  EXPECT_EQ(joined_texts(answer), program(client, {"--cflags", "--libs", "p"}).out());
}

// The licence and origin lines reach the answer, also after a run of the
// program on the same client (whose records do not keep them), and change
// nothing the program prints.
TEST(AnswerTest, OriginLinesOfEachPackage) {
  TempDir dir;
  dir.write("p.lx",
            "prefix=/opt/p\nName: p\nVersion: 1\nDescription: d\nRequires: q\nLibs: -lp\n"
            "License: MIT OR Apache-2.0\nLicense.file: ${prefix}/LICENSE\nCopyright: 2024 P\n"
            "Source: https://example.org/p.git\nSupplier: Example\n");
  dir.write("q.lx", "Name: q\nVersion: 2\nDescription: d\nLibs: -lq\n");
  lodex::Client client(std::vector<std::string>{"LODEX_PATH=" + dir.path(), "LODEX_LIBDIR="});
  const lodex::Answer printed = program(client, {"--cflags", "--libs", "p"});
  const lodex::Answer answer = client.answer("p");
  ASSERT_EQ(answer.status(), 0) << answer.err();
  EXPECT_EQ(answer.out(), printed.out());
  const std::vector<lodex::Answer::Package> packages = answer.packages();
  ASSERT_EQ(packages.size(), 2u);
  EXPECT_EQ(packages[0].license, "MIT OR Apache-2.0");
  EXPECT_EQ(packages[0].license_file, "/opt/p/LICENSE");
  EXPECT_EQ(packages[0].copyright, "2024 P");
  EXPECT_EQ(packages[0].source, "https://example.org/p.git");
  EXPECT_EQ(packages[0].supplier, "Example");
  EXPECT_FALSE(packages[1].license || packages[1].license_file || packages[1].copyright || packages[1].source ||
               packages[1].supplier);
  // Out of range: the empty text, as every other text accessor gives.
  EXPECT_STREQ(lodex_output_package_license(answer.get(), 2), "");
}

// The file the linker picks for each -l: in the answer's -L directories in
// order, then the system library directories (and the linker's own, where
// none of these names is); .so before .a, only .a for static linking;
// -l:NAME the file itself.
TEST(AnswerTest, LibraryFilesAreFoundAsTheLinkerFindsThem) {
  TempDir dir;
  for (const char* file : {"a/liblxx.so", "a/liblxy.a", "b/liblxx.a", "b/liblxz.so", "sys/liblxw.so", "sys/liblxw.a",
                           "sys/liblxsys.a"})
    dir.write(file, "");
  const std::string d = dir.path();
  // alink is a again under another name: looked in once, its names inputs all the same.
  ASSERT_EQ(symlink("a", (d + "/alink").c_str()), 0);
  dir.write("lx/p.lx", "Name: p\nVersion: 1\nDescription: d\nLibs: -L" + d + "/a -L" + d + "/nonexistent -L" + d +
                           "/alink -L" + d + "/b -llxx -llxy -llxz -llxw -llxnone -l:liblxz.so -l:liblxw.a\n");
  dir.write("lx/q.lx", "Name: q\nVersion: 1\nDescription: d\nLibs: -L" + d + "/sys -llxsys\n");
  struct Case {
    std::string modules;
    std::vector<std::string> environment;  // besides the search path
    int options;
    std::vector<std::string> files;  // of -llxx -llxy -llxz -llxw -llxnone -l:liblxz.so -l:liblxw.a (-lsys), "" for none
  };
  const std::string sys = "LODEX_SYSTEM_LIBRARY_PATH=" + d + "/sys";
  const std::vector<Case> cases = {
      {"p", {sys}, 0, {"a/liblxx.so", "a/liblxy.a", "b/liblxz.so", "sys/liblxw.so", "", "b/liblxz.so", "sys/liblxw.a"}},
      {"p", {sys}, LODEX_OPTION_STATIC, {"b/liblxx.a", "a/liblxy.a", "", "sys/liblxw.a", "", "b/liblxz.so", "sys/liblxw.a"}},
      // Without system directories, the -L ones and the linker's are searched.
      {"p", {"LODEX_SYSTEM_LIBRARY_PATH="}, 0, {"a/liblxx.so", "a/liblxy.a", "b/liblxz.so", "", "", "b/liblxz.so", ""}},
      // The -L of a system directory leaves the flags, and the directory is
      // searched all the same, after the others.
      {"p q", {sys}, 0,
       {"a/liblxx.so", "a/liblxy.a", "b/liblxz.so", "sys/liblxw.so", "", "b/liblxz.so", "sys/liblxw.a", "sys/liblxsys.a"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> environment = c.environment;
    environment.push_back("LODEX_PATH=" + d + "/lx");
    environment.push_back("LODEX_LIBDIR=");
    lodex::Client client(environment);
    const lodex::Answer answer = client.answer(c.modules, c.options);
    ASSERT_EQ(answer.status(), 0) << answer.err();
    std::vector<std::string> files;
    for (const lodex::Answer::Flag& flag : answer.flags())
      if (flag.kind == LODEX_FLAG_LIB) files.push_back(flag.file ? std::string(flag.file->substr(d.size() + 1)) : "");
    EXPECT_EQ(files, c.files) << c.environment[0] << " options " << c.options;
    // The directories libraries were looked for in are inputs, with the
    // names looked for.
    bool nonexistent_seen = false, link_seen = false;
    for (const lodex::Answer::InputDirectory& input : answer.input_directories()) {
      if (input.role != LODEX_DIRECTORY_LIBRARY) continue;
      // Each name once, though -llxz and -l:liblxz.so both look for liblxz.so.
      EXPECT_EQ(std::set<std::string_view>(input.probes.begin(), input.probes.end()).size(), input.probes.size())
          << input.path;
      if (input.path == d + "/nonexistent" || input.path == d + "/alink") {
        (input.path == d + "/alink" ? link_seen : nonexistent_seen) = true;
        EXPECT_EQ(input.exists, input.path == d + "/alink");
        // x and y are found before it; z is not (statically: x is not).
        EXPECT_EQ(input.probes.front(), c.options ? "liblxx.a" : "liblxz.so");
      }
    }
    EXPECT_TRUE(nonexistent_seen);
    EXPECT_TRUE(link_seen);
  }
}

// After the answer's -L directories and the system ones, the linker's own
// (those of the build's triplet, or of the target's), under the sysroot;
// whether a file was found only there, the model says.
TEST(AnswerTest, LibrariesAreLookedForInTheLinkersDirectories) {
  TempDir dir;
  const std::string d = dir.path();
  const std::string triplet = LODEX_LINKER_TRIPLET;
  const std::string native_dir = triplet.empty() ? "usr/lib" : "lib/" + triplet;
  dir.write("root/" + native_dir + "/liblxm.so", "");
  dir.write("root/usr/lib/aarch64-linux-gnu/liblxm.so", "");
  dir.write("root/usr/local/lib/liblxlocal.a", "");
  dir.write("root/own/liblxown.so", "");
  dir.write("root/own/liblxlocal.so", "");
  dir.write("lx/p.lx", "Name: p\nVersion: 1\nDescription: d\nLibs: -L/own/ -llxm -llxown -llxlocal -llxnone\n");
  struct Case {
    std::string target;  // none: the build's own
    std::string found;   // the file of -llxm
  };
  for (const Case& c : {Case{"", native_dir}, Case{"aarch64-linux-gnu", "usr/lib/aarch64-linux-gnu"}}) {
    std::vector<std::string> environment = {"LODEX_PATH=" + d + "/lx", "LODEX_LIBDIR=", "LODEX_SYSROOT_DIR=" + d + "/root",
                                            "LODEX_SYSTEM_LIBRARY_PATH=", "LODEX_TARGET_PATH=" + d + "/none"};
    if (!c.target.empty()) environment.push_back("LODEX_TARGET=" + c.target);
    lodex::Client client(environment);
    const lodex::Answer answer = client.answer("p");
    ASSERT_EQ(answer.status(), 0) << answer.err();
    std::vector<std::string> files;
    for (const lodex::impl::AnswerModel::FlagItem& flag : answer.get()->model.flags)
      if (flag.kind == LODEX_FLAG_LIB)
        files.push_back((flag.file ? std::string(flag.file).substr(d.size() + 6) : "-") +
                        (flag.file_in_system_dir ? " (system)" : ""));
    // The -L directory of the file is written "/own/": its file's path is
    // in plain form.
    EXPECT_EQ(files, (std::vector<std::string>{c.found + "/liblxm.so (system)", "own/liblxown.so",
                                               "own/liblxlocal.so", "-"}))
        << c.target;
    // The linker's directories were looked in, each once, their paths plain.
    std::vector<std::string> library_dirs;
    for (const lodex::Answer::InputDirectory& input : answer.input_directories())
      if (input.role == LODEX_DIRECTORY_LIBRARY) library_dirs.emplace_back(input.path.substr(d.size() + 5));
    EXPECT_EQ(library_dirs.front(), "/own");
    EXPECT_NE(std::find(library_dirs.begin(), library_dirs.end(), "/usr/local/lib"), library_dirs.end());
    EXPECT_EQ(std::set<std::string>(library_dirs.begin(), library_dirs.end()).size(), library_dirs.size());
  }
}

// A library directory named twice, as "DIR/" by a package and "DIR" by the
// system's, or a search directory written "DIR/": each input once, by the
// plain form of its path.
TEST(AnswerTest, InputPathsArePlainAndListedOnce) {
  TempDir dir;
  const std::string d = dir.path();
  dir.write("lib/liblxq.so", "");
  dir.write("lx/p.lx", "libdir=" + d + "/lib/\nName: p\nVersion: 1\nDescription: d\n"
                       "Libs: -L${libdir} -L" + d + "//lib/. -llxq -llxnone\n");
  lodex::Client client(std::vector<std::string>{"LODEX_PATH=" + d + "/lx/:" + d + "/./lx", "LODEX_LIBDIR=",
                                                "LODEX_SYSTEM_LIBRARY_PATH=" + d + "/lib"});
  const lodex::Answer answer = client.answer("p");
  ASSERT_EQ(answer.status(), 0) << answer.err();
  // lodex's text keeps the flags as written.
  EXPECT_EQ(answer.out(), "-L" + d + "/lib/ -L" + d + "//lib/. -llxq -llxnone \n");
  EXPECT_EQ(answer.flags()[2].file, d + "/lib/liblxq.so");
  std::vector<std::string> files, dirs;
  for (const lodex::Answer::InputFile& file : answer.input_files()) files.emplace_back(file.path);
  for (const lodex::Answer::InputDirectory& input : answer.input_directories()) {
    dirs.emplace_back(input.path);
    EXPECT_EQ(input.path.find("//"), std::string_view::npos) << input.path;
    EXPECT_EQ(input.path.find("/./"), std::string_view::npos) << input.path;
    EXPECT_NE(input.path.back(), '/') << input.path;
  }
  EXPECT_EQ(files, std::vector<std::string>{d + "/lx/p.lx"});
  ASSERT_GE(dirs.size(), 2u);
  EXPECT_EQ(dirs[0], d + "/lx");
  EXPECT_EQ(dirs[1], d + "/lib");
  EXPECT_EQ(std::count(dirs.begin(), dirs.end(), d + "/lx"), 1);
  EXPECT_EQ(std::count(dirs.begin(), dirs.end(), d + "/lib"), 1);
}

TEST(AnswerTest, FailedQuestionHoldsTheProgramsMessagesAndItsInputs) {
  lodex::Client client(examples_environment());
  for (const std::string& modules : {std::string("nosuch"), std::string("libpng >= 9"), std::string("libimage nosuch")}) {
    const lodex::Answer answer = client.answer(modules);
    const lodex::Answer run = program(client, {"--cflags", "--libs", modules});
    EXPECT_EQ(answer.status(), 1) << modules;
    EXPECT_EQ(answer.err(), run.err()) << modules;
    EXPECT_EQ(answer.out(), run.out());
    EXPECT_TRUE(answer.packages().empty());
    EXPECT_TRUE(answer.flags().empty());
    EXPECT_FALSE(answer.input_directories().empty()) << modules;
  }
  // A file that ends the run is an input of the failure.
  TempDir dir;
  dir.write("bad.lx", "Name: bad\nVersion: 1\nDescription: d\nCflags: '\n");
  lodex::Client bad(std::vector<std::string>{"LODEX_PATH=" + dir.path(), "LODEX_LIBDIR="});
  const lodex::Answer answer = bad.answer("bad");
  EXPECT_EQ(answer.status(), 1);
  ASSERT_EQ(answer.input_files().size(), 1u);
  EXPECT_EQ(answer.input_files()[0].path, dir.path() + "/bad.lx");
}

TEST(AnswerTest, EnvironmentInputsAreTheVariablesRead) {
  lodex::Client client(examples_environment());
  std::vector<std::string> read;
  const lodex::Answer answer = client.answer("zlib");
  for (const lodex::Answer::InputVariable& variable : answer.input_variables())
    read.push_back(std::string(variable.name) + (variable.value ? "=" + std::string(*variable.value) : ""));
  EXPECT_NE(std::find(read.begin(), read.end(), "LODEX_LIBDIR="), read.end());
  EXPECT_NE(std::find(read.begin(), read.end(), "LODEX_SYSROOT_DIR"), read.end());
  // A search path the caller gives replaces LODEX_PATH and LODEX_LIBDIR.
  client.set_search_path(kExamples + "/lib/lodex");
  const lodex::Answer again = client.answer("zlib");
  for (const lodex::Answer::InputVariable& variable : again.input_variables())
    EXPECT_TRUE(variable.name != "LODEX_PATH" && variable.name != "LODEX_LIBDIR") << variable.name;
}

// For a target, the profile files looked for are inputs: one that appears
// in an earlier directory, or an edit of the one read, changes the answer.
TEST(AnswerTest, ProfileFilesOfATargetAreInputs) {
  TempDir dir;
  dir.write("later/board.lxtarget", "Path: " + dir.path() + "/lx\n");
  dir.write("lx/p.lx", "Name: p\nVersion: 1\nDescription: d\nLibs: -lp\n");
  lodex::Client client(std::vector<std::string>{"LODEX_TARGET=board",
                                                "LODEX_TARGET_PATH=" + dir.path() + "/first:" + dir.path() + "/later"});
  const lodex::Answer answer = client.answer("p");
  ASSERT_EQ(answer.status(), 0) << answer.err();
  std::vector<std::string> files;
  for (const lodex::Answer::InputFile& file : answer.input_files())
    files.push_back(std::string(file.path) + (file.exists ? "" : " (not there)"));
  const std::vector<std::string> profiles = {dir.path() + "/first/board.lxtarget (not there)",
                                             dir.path() + "/later/board.lxtarget"};
  EXPECT_TRUE(std::search(files.begin(), files.end(), profiles.begin(), profiles.end()) != files.end())
      << ::testing::PrintToString(files);
  auto reads_target = [](const lodex::Answer& a) {
    for (const lodex::Answer::InputVariable& variable : a.input_variables())
      if (variable.name == "LODEX_TARGET") return true;
    return false;
  };
  EXPECT_TRUE(reads_target(answer));
  // A target the caller names does not depend on LODEX_TARGET.
  client.set_target("board");
  EXPECT_FALSE(reads_target(client.answer("p")));
}

}  // namespace
