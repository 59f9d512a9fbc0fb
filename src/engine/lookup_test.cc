/*
 * Exercises package lookup against real files: tests write package files into a directory tree,
 * call init with the search directories, then check the packages get returns or the text the run
 * printed. Tracing that should show the scan has to be on before init, and clear_output drops what
 * was printed before the step under test. Where a test needs fresh state, or the earlier run has
 * ended, restart() begins another run over the same directories. Results are mostly compared by
 * pointer, because one key should lead to one Package.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "build_config.h"
#include "test_support/describe.h"
#include "test_support/package_tree.h"
#include "engine/engine.h"
#include "engine/flags.h"
#include "engine/lookup.h"
#include "engine/settings.h"
#include "engine/variables.h"
#include "engine/verify.h"
#include "engine/version.h"
#include "engine/walk.h"
#include "engine/listing.h"

namespace lodex::impl {
namespace {

using LookupTest = PackageTreeTest;

// Sorting makes the comparison independent of the order in which lines were printed. getline drops
// the newlines, so expected lines are written without them.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Only directories that open are counted: "missing" gets no number, so one is 1, two is 2, the
// repeated one is 3 and three is 4.
TEST_F(LookupTest, FirstDirectoryWinsAndPositionsCountOpenedDirectories) {
  add_package("one", "libfoo", "", "1.0");
  add_package("two", "libfoo", "", "2.0");
  add_package("two", "bar");
  add_package("three", "baz");
  init({"missing", "one", "two", "one", "three"});

  Package* foo = get("libfoo");
  ASSERT_NE(foo, nullptr);
  EXPECT_STREQ(foo->file->version, "1.0");
  EXPECT_EQ(foo->path_position, 1);
  EXPECT_EQ(get("bar")->path_position, 2);
  // The directory listed twice uses up a position.
  EXPECT_EQ(get("baz")->path_position, 4);
  // A second lookup by name has to hand back the registered package, not a new copy.
  EXPECT_EQ(get("libfoo"), foo);
}

TEST_F(LookupTest, ScanTracesItsDecisions) {
  add_package("one", "libfoo");
  add_package("two", "libfoo");
  tree.write("one/README", "x");
  // A directory with the right extension must not claim the name, so the later two/sub.lx still
  // provides "sub".
  tree.mkdir("one/sub.lx");
  add_package("two", "sub");
  diagnostics().want_debug_spew = true;
  clear_output();
  // The trailing slash of "one/" is expected in the scan line, yet the file paths below it join
  // with a single slash.
  init({"one/", "two", "nowhere"});
  const std::string trace = err();
  const std::string one = path("one"), two = path("two");
  // Each line is searched for on its own, so the test doesn't depend on the order in which the
  // system lists a directory's entries.
  for (const std::string& line : std::vector<std::string>{
           "Adding virtual 'lodex' package to list of known packages\n",
           "Scanning directory '" + one + "/'\n",
           "Ignoring file 'README' in search directory; not a .lx file\n",
           "Ignoring file '.' in search directory; not a .lx file\n",
           "File 'libfoo.lx' appears to be a .lx file\n",
           "Will find package 'libfoo' in file '" + one + "/libfoo.lx'\n",
           "Ignoring 'sub' while looking for '" + one + "/sub.lx'; not a regular file.\n",
           "Scanning directory '" + two + "'\n",
           "File 'libfoo.lx' ignored, we already know about package 'libfoo'\n",
           "Will find package 'sub' in file '" + two + "/sub.lx'\n",
           "Cannot open directory '" + path("nowhere") +
               "' in package search path: No such file or directory\n",
       })
    EXPECT_NE(trace.find(line), std::string::npos) << line << "in\n" << trace;
}

// Entries in the first directory that are not regular files leave their names open for the second,
// hence position 2 for "dir" and "dangling". A link to a regular file counts as that file.
TEST_F(LookupTest, OnlyRegularFilesCountAndLinksAreFollowed) {
  const std::string real = add_package("elsewhere", "real");
  tree.mkdir("one/dir.lx");
  ASSERT_EQ(symlink((path("one") + "/nothing").c_str(), path("one/dangling.lx").c_str()), 0);
  ASSERT_EQ(symlink(real.c_str(), path("one/linked.lx").c_str()), 0);
  // Opening a fifo for reading normally blocks until a writer appears, so a lookup that skipped
  // the type check could hang here instead of failing.
  ASSERT_EQ(mkfifo(path("one/fifo.lx").c_str(), 0644), 0);
  add_package("two", "dir");
  add_package("two", "dangling");
  init({"one", "two"});

  EXPECT_EQ(get("dir")->path_position, 2);
  EXPECT_EQ(get("dangling")->path_position, 2);
  Package* linked = get("linked");
  ASSERT_NE(linked, nullptr);
  // The key comes from the link's name, while the package name is read from the file it points to.
  EXPECT_STREQ(linked->file->name, "real");
  EXPECT_EQ(linked->path_position, 1);
  EXPECT_EQ(get_quiet("fifo"), nullptr);
}

// Taking the trailing slash off "/" would leave an empty path, so the root is the exception to any
// shortening.
TEST_F(LookupTest, RootDirectoryKeepsItsSlash) {
  diagnostics().want_debug_spew = true;
  clear_output();
  init({"/"});
  EXPECT_NE(err().find("Scanning directory '/'\n"), std::string::npos);
}

TEST_F(LookupTest, UninstalledVariantIsPreferredUnlessDisabled) {
  add_package("d", "libfoo", "", "1.0");
  add_package("d", "libfoo-uninstalled", "", "2.0");
  init({"d"});

  Package* found = get("libfoo");
  ASSERT_NE(found, nullptr);
  // The package is registered under the variant's key, not the name asked for, and asking for
  // "libfoo" again must still lead to it.
  EXPECT_STREQ(found->key, "libfoo-uninstalled");
  EXPECT_EQ(found->uninstalled, 1);
  EXPECT_EQ(get("libfoo"), found);

  restart();
  engine().disable_uninstalled = true;
  Package* installed = get("libfoo");
  EXPECT_STREQ(installed->key, "libfoo");
  EXPECT_EQ(installed->uninstalled, 0);
  // The switch only stops the substitution: a variant asked for by its full name is still found
  // and still marked uninstalled.
  EXPECT_EQ(get("libfoo-uninstalled")->uninstalled, 1);
}

TEST_F(LookupTest, UninstalledNameIsNotTriedTwice) {
  add_package("d", "x-uninstalled");
  init({"d"});
  diagnostics().want_debug_spew = true;
  clear_output();
  get("x-uninstalled");
  EXPECT_EQ(err().find("x-uninstalled-uninstalled"), std::string::npos);
}

// The key is what remains from the last slash on, slash included, less the extension:
// "./libfoo.lx" gives "/libfoo" and "libfoo.lx" gives "libfoo". The slash keeps such a key apart
// from the names the search path provides. A file outside the search path has position 0.
TEST_F(LookupTest, FileNameLookupsUseTheKeyRule) {
  add_package("d", "libfoo", "", "1.0");
  const std::string file = add_package("other", "libfoo.lx", "", "9.0");
  init({"d"});

  Package* by_path = get(file.c_str());
  ASSERT_NE(by_path, nullptr);
  EXPECT_STREQ(by_path->key, "/libfoo");
  EXPECT_STREQ(by_path->file->version, "9.0");
  EXPECT_EQ(by_path->path_position, 0);
  // A file name never matches a key, so it is read again.
  EXPECT_NE(get(file.c_str()), by_path);

  ASSERT_EQ(chdir(path("other").c_str()), 0);
  Package* dot = get("./libfoo.lx");
  Package* bare = get("libfoo.lx");
  // The working directory belongs to the whole process, so it is put back before the results are
  // checked.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_STREQ(dot->key, "/libfoo");
  EXPECT_STREQ(bare->key, "libfoo");
  // The bare key takes the scan's position for that key.
  EXPECT_EQ(bare->path_position, 1);
}

TEST_F(LookupTest, MissingPackagesAndTheirMessages) {
  init({"d"});
  diagnostics().want_verbose_errors = true;
  {
    clear_output();
    EXPECT_EQ(get("nope"), nullptr);
    EXPECT_EQ(err(),
              "Package nope was not found in the lodex search path.\n"
              "Perhaps you should add the directory containing `nope.lx'\n"
              "to the LODEX_PATH environment variable\n");
  }
  {
    clear_output();
    EXPECT_EQ(get_quiet("nope"), nullptr);
    EXPECT_EQ(err(), "");
  }
  {
    clear_output();
    // A file name is opened directly, so its failure gives the system's reason and no advice about
    // the search path.
    const std::string missing = path("gone.lx");
    EXPECT_EQ(get(missing.c_str()), nullptr);
    EXPECT_EQ(err(), "Failed to open '" + missing + "': No such file or directory\n");
  }
}

// Being quiet covers only the name asked for. A requirement that can't be found ends the run with
// status 1 either way; the quiet form merely leaves out the search path advice.
TEST_F(LookupTest, MissingRequirementEndsTheRunEvenQuietly) {
  add_package("d", "a", "Requires: ghost\n");
  init({"d"});
  diagnostics().want_verbose_errors = true;
  {
    clear_output();
    EXPECT_RUN_ENDS(get("a"), 1);
    EXPECT_EQ(err(),
              "Package ghost was not found in the lodex search path.\n"
              "Perhaps you should add the directory containing `ghost.lx'\n"
              "to the LODEX_PATH environment variable\n"
              "Package 'ghost', required by 'a', not found\n");
  }
  restart();
  diagnostics().want_verbose_errors = true;
  EXPECT_RUN_ENDS(get_quiet("a"), 1);
  EXPECT_EQ(err(), "Package 'ghost', required by 'a', not found\n");
}

TEST_F(LookupTest, RequirementListsFollowTheLines) {
  for (const char* name : {"a", "b", "c", "d"}) add_package("t", name);
  add_package("t", "top", "Requires: a, b >= 1\nRequires.private: c, d\n");
  enable_requires_private(engine());
  init({"t"});
  Package* top = get("top");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(describe_packages(top->requires_pkgs()), "a b");
  // Private requirements come first, then the public ones, each part in line order.
  EXPECT_EQ(describe_packages(top->requires_private_pkgs()), "c d a b");
  ASSERT_NE(top->file->requirement_for("b"), nullptr);
  EXPECT_EQ(top->file->requirement_for("b")->comparison, Comparison::ge);
  EXPECT_EQ(top->file->requirement_for("c")->comparison, Comparison::any);
  EXPECT_EQ(top->file->requirement_for("z"), nullptr);
}

// The lists keep one entry per item written, so x appears twice from Requires and once more from
// Requires.private. The index holds one item per name, and the private line counts last, so "=
// 1.0" replaces ">= 1".
TEST_F(LookupTest, PrivateItemWinsInTheIndexAndRepeatsAreKept) {
  add_package("t", "x");
  add_package("t", "top", "Requires: x >= 1, x\nRequires.private: x = 1.0\n");
  enable_requires_private(engine());
  init({"t"});
  Package* top = get("top");
  EXPECT_EQ(describe_packages(top->requires_pkgs()), "x x");
  EXPECT_EQ(describe_packages(top->requires_private_pkgs()), "x x x");
  EXPECT_EQ(top->file->requirement_for("x")->comparison, Comparison::eq);
}

TEST_F(LookupTest, RequirementCyclesEnd) {
  add_package("t", "self", "Requires: self\n");
  add_package("t", "ping", "Requires: pong\n");
  add_package("t", "pong", "Requires: ping\n");
  const int ring = 1000;
  for (int i = 0; i < ring; ++i)
    add_package("t", "r" + std::to_string(i), "Requires: r" + std::to_string((i + 1) % ring) + "\n");
  init({"t"});

  Package* self = get("self");
  EXPECT_EQ(describe_packages(self->requires_pkgs()), "self");
  Package* ping = get("ping");
  EXPECT_EQ(ping->requires_pkgs()[0]->requires_pkgs()[0], ping);
  Package* r0 = get("r0");
  Package* walk = r0;
  // After 1000 steps the walk must stand on the very object it started from, which shows that the
  // cycle was closed by pointer and not by loading r0 again.
  for (int i = 0; i < ring; ++i) walk = walk->requires_pkgs()[0];
  EXPECT_EQ(walk, r0);
}

TEST_F(LookupTest, FileThatRequiresItselfByPathEnds) {
  // Package files naming each other by path are read again on every
  // file-name lookup; a file already being read further up the chain
  // stands for itself instead.
  const std::string a = path("t/a.lx"), b = path("t/b.lx");
  add_package("t", "a.lx", "Requires: " + b + "\n");
  // "./a.lx" depends on the working directory, so the test moves into t before loading a. It also
  // spells the path differently from the absolute name a was opened with, yet must be recognised
  // as the same file.
  add_package("t", "b.lx", "Requires: ./a.lx, " + b + "\n");
  add_package("t", "self.lx", "Requires: " + path("t/self.lx") + "\n");
  init({});

  Package* self = get(path("t/self.lx").c_str());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->requires_pkgs()[0], self);

  ASSERT_EQ(chdir(path("t").c_str()), 0);
  Package* pa = get(a.c_str());
  ASSERT_EQ(chdir("/"), 0);
  ASSERT_NE(pa, nullptr);
  Package* pb = pa->requires_pkgs()[0];
  EXPECT_STREQ(pb->key, "/b");
  EXPECT_EQ(describe_packages(pb->requires_pkgs()), "/a /b");
  EXPECT_EQ(pb->requires_pkgs()[0], pa);
  EXPECT_EQ(pb->requires_pkgs()[1], pb);
}

// Loading that used a stack frame or more per requirement could run out of stack at 20000 levels.
// The last file, c19999, requires nothing and ends the chain.
TEST_F(LookupTest, DeepChainLoadsWithoutRecursion) {
  const int depth = 20000;
  for (int i = 0; i < depth; ++i)
    add_package("t", "c" + std::to_string(i),
                i + 1 < depth ? "Requires: c" + std::to_string(i + 1) + "\n" : "");
  init({"t"});
  Package* top = get("c0");
  ASSERT_NE(top, nullptr);
  EXPECT_STREQ(top->requires_pkgs()[0]->key, "c1");
}

TEST_F(LookupTest, VirtualPackageDescribesTheProgram) {
  // A file named lodex.lx must not displace the built-in package, so version 99 should never show.
  add_package("t", "lodex", "", "99");
  init({"t"});
  Package* self = get("lodex");
  ASSERT_NE(self, nullptr);
  EXPECT_STREQ(self->key, "lodex");
  EXPECT_STREQ(self->file->version, LODEX_VERSION);
  EXPECT_STREQ(self->file->description, "lodex is a system for managing compile/link flags for libraries");
  EXPECT_STREQ(self->file->url, LODEX_URL);
  // The virtual package comes from no file, so it has no directory and "lxfiledir" is undefined
  // for it.
  EXPECT_EQ(self->file->file_dir, nullptr);
  EXPECT_STREQ(package_get_var(engine(), *self->file, "lx_path"), LODEX_DEFAULT_LX_PATH);
  EXPECT_EQ(package_get_var(engine(), *self->file, "lxfiledir"), nullptr);
}

TEST_F(LookupTest, ListingPadsKeysAndSkipsUnreadable) {
  add_package("t", "a");
  add_package("t", "longer-name");
  add_package("t", "lodex");
  add("t", "needs", "Name: n\nVersion: 1\nDescription: d\nRequires: ghost\nRequires.private: x\n");
  tree.write("t/unreadable.lx", "");
  chmod(path("t/unreadable.lx").c_str(), 0);
  engine().scan_search_path = true;  // as a listing run has it
  init({"t"});
  // The set is asked for before the file may be unlinked, so that the listing meets a name it
  // knows whose file no longer opens.
  engine().packages();
  clear_output();
  if (geteuid() == 0) {
    // Root reads any file: make the entry unreadable another way.
    ASSERT_EQ(unlink(path("t/unreadable.lx").c_str()), 0);
  }
  print_package_list(engine());
  // Keys are padded to the longest one, 11 characters here, plus one blank. "needs" is listed
  // under its own key with the name n from its file, although neither ghost nor x exists.
  EXPECT_EQ(sorted_lines(out()),
            (std::vector<std::string>{
                "a           a - the a package",
                "lodex       lodex - lodex is a system for managing compile/link flags for libraries",
                "longer-name longer-name - the longer-name package",
                "needs       n - d",
            }));
  EXPECT_TRUE(engine().switches.ignore_requires);
  EXPECT_TRUE(engine().switches.ignore_requires_private);
}

// Unlike an unreadable file, which is skipped, one that reads but lacks required fields ends the
// listing with status 1.
TEST_F(LookupTest, ListingStopsAtAPackageThatFailsVerification) {
  add("t", "broken", "Name: b\n");
  init({"t"});
  clear_output();
  EXPECT_RUN_ENDS(print_package_list(engine()), 1);
}

}  // namespace
}  // namespace lodex::impl
