/*
 * Writes small package files into a tree, loads them and compares the reported text and exit
 * status with what verification gives. A package is checked for mandatory fields, then required
 * versions, then conflicts, and loses its system directory flags last; the first failure ends the
 * run, so a report names one failure at most. Required packages are verified while the one
 * requiring them is still loading, which the cycle tests depend on.
 */
#include <gtest/gtest.h>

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

// load() shows verbose errors by itself, since those reports are silent otherwise, and turns the
// RunEnded exception into text so that a single comparison covers both messages and status. An
// empty result means the package loaded with nothing reported.
class VerifyTest : public PackageTreeTest {
 protected:
  // Loads the package and returns what was reported; "exit N" is appended
  // when the run ended.
  std::string load(const char* name) {
    diagnostics().want_verbose_errors = true;
    clear_output();
    try {
      get(name);
    } catch (const RunEnded& e) {
      return err() + "exit " + std::to_string(e.status);
    }
    return err();
  }
};

// The fields are tested in the order Name, Version, Description and the first one missing ends the
// run, so the package 'nothing', which lacks Name and Version, is reported for Name alone.
TEST_F(VerifyTest, MandatoryFieldsInOrder) {
  add("t", "noversion", "Name: n\nDescription: d\n");
  add("t", "nothing", "Description: d\n");
  add("t", "nodesc", "Name: n\nVersion: 1\n");
  add("t", "empty", "");
  // Fields written without a value are present, and the check is for presence only, so this one
  // loads.
  add("t", "emptyvalues", "Name:\nVersion:\nDescription:\n");
  init({"t"});
  EXPECT_EQ(load("noversion"), "Package 'noversion' has no Version: field\nexit 1");
  EXPECT_EQ(load("nothing"), "Package 'nothing' has no Name: field\nexit 1");
  EXPECT_EQ(load("nodesc"), "Package 'nodesc' has no Description: field\nexit 1");
  EXPECT_EQ(load("empty"), "Package file '" + path("t/empty.lx") +
                               "' appears to be empty\nPackage 'empty' has no Name: field\nexit 1");
  EXPECT_EQ(load("emptyvalues"), "");
}

TEST_F(VerifyTest, RequiredVersions) {
  add_package("t", "old", "", "1.0");
  add_package("t", "oldurl", "URL: http://old/\n", "1.0");
  add_package("t", "a", "Requires: old >= 2\n");
  add_package("t", "b", "Requires: oldurl >= 2\n");
  // All four would hold for 1.0, yet just the last one written for the key, the bare old, is
  // tested.
  add_package("t", "ok", "Requires: old >= 1, old < 1.1, old != 2, old\n");
  add_package("t", "both", "Requires: old > 5\nRequires.private: oldurl = 3\n");
  // Once private lines are read, Requires takes place 0 and Requires.private place 1, both naming
  // the same package; the scan from the last place settles on old = 7.
  add_package("t", "shadow", "Requires: old = 1.0\nRequires.private: old = 7\n");
  init({"t"});
  EXPECT_EQ(load("a"), "Package 'a' requires 'old >= 2' but version of old is 1.0\nexit 1");
  EXPECT_EQ(load("b"),
            "Package 'b' requires 'oldurl >= 2' but version of oldurl is 1.0\n"
            "You may find new versions of oldurl at http://old/\nexit 1");
  EXPECT_EQ(load("ok"), "");
  // Without Requires.private lines only the public constraint is seen.
  EXPECT_EQ(load("both"), "Package 'both' requires 'old > 5' but version of old is 1.0\nexit 1");

  restart();
  enable_requires_private(engine());
  // Both constraints fail now, but the packages of Requires.private are tested before those of
  // Requires, so oldurl is reported and old > 5 is not reached.
  EXPECT_EQ(load("both"),
            "Package 'both' requires 'oldurl = 3' but version of oldurl is 1.0\n"
            "You may find new versions of oldurl at http://old/\nexit 1");
  // The private item replaces the public one in the index.
  EXPECT_EQ(load("shadow"), "Package 'shadow' requires 'old = 7' but version of old is 1.0\nexit 1");
}

TEST_F(VerifyTest, VariantsAndFileNamesAreNotVersionChecked) {
  add_package("t", "lib", "", "1.0");
  add_package("t", "lib-uninstalled", "", "1.0");
  const std::string file = add_package("elsewhere", "f.lx", "", "1.0");
  // Neither > 5 holds for 1.0, but no requirement is written for the key of the package actually
  // found: lib is answered by lib-uninstalled, and the other is named by its path. Such packages
  // are skipped.
  add_package("t", "user", "Requires: lib > 5, " + file + " > 5\n");
  init({"t"});
  EXPECT_EQ(load("user"), "");
}

TEST_F(VerifyTest, TheLastRequirementWrittenForAKeyCounts) {
  add_package("t", "old", "", "1.0");
  add_package("t", "lib", "", "1.0");
  add_package("t", "lib-uninstalled", "", "1.0");
  // Nine further names without constraints bring the list from two requirements to eleven; they
  // must not change the report.
  std::string others;
  for (int i = 0; i < 9; ++i) {
    add_package("t", "p" + std::to_string(i), "", "1.0");
    others += "p" + std::to_string(i) + ", ";
  }
  // Short lists are searched, long ones indexed: both in each case.
  struct Case {
    std::string requires_line;
    std::string report;
  };
  // Only the last requirement for a key is tested, so old > 5 before old >= 0.5 passes. In the
  // last case both places get lib-uninstalled: the first does not name its key, the lookup by key
  // finds >= 1 from the second, and lib > 5 is never tested.
  const Case cases[] = {
      {"old >= 0.5, old > 5", "Package 'user' requires 'old > 5' but version of old is 1.0\nexit 1"},
      {"old > 5, old >= 0.5", ""},
      // A variant stands in for lib: the requirement written for the
      // variant's own key counts, at both places.
      {"lib, lib-uninstalled < 1",
       "Package 'user' requires 'lib-uninstalled < 1' but version of lib-uninstalled is 1.0\nexit 1"},
      {"lib-uninstalled < 1, lib",
       "Package 'user' requires 'lib-uninstalled < 1' but version of lib-uninstalled is 1.0\nexit 1"},
      {"lib > 5, lib-uninstalled >= 1", ""},
  };
  for (const Case& c : cases) {
    for (const std::string& prefix : {std::string(), others}) {
      restart();
      add_package("t", "user", "Requires: " + prefix + c.requires_line + "\n");
      init({"t"});
      EXPECT_EQ(load("user"), c.report) << prefix << c.requires_line;
    }
  }
}

TEST_F(VerifyTest, Conflicts) {
  add_package("t", "c", "", "1.5");
  add_package("t", "mid", "Requires: c\n");
  add_package("t", "direct", "Requires: c\nConflicts: c >= 1\n");
  // c is reached through mid: conflicts are tested against the whole walk of requirements, and one
  // without a version matches c at 1.5 or at any other.
  add_package("t", "indirect", "Requires: mid\nConflicts: c\n");
  add_package("t", "nomatch", "Requires: mid\nConflicts: c < 1, other\n");
  // The walk starts with the package itself, so it can conflict with its own version.
  add_package("t", "itself", "Conflicts: itself = 1.0\n");
  add_package("t", "private", "Requires.private: mid\nConflicts: c != 0\n");
  init({"t"});
  EXPECT_EQ(load("direct"),
            "Version 1.5 of c creates a conflict.\n(c >= 1 conflicts with direct 1.0)\nexit 1");
  EXPECT_EQ(load("indirect"),
            "Version 1.5 of c creates a conflict.\n(c (any) (any) conflicts with indirect 1.0)\n"
            "exit 1");
  EXPECT_EQ(load("nomatch"), "");
  EXPECT_EQ(load("itself"),
            "Version 1.0 of itself creates a conflict.\n(itself = 1.0 conflicts with itself 1.0)\n"
            "exit 1");
  // Requires.private lines are not read by default, so nothing conflicts.
  EXPECT_EQ(load("private"), "");
  restart();
  enable_requires_private(engine());
  EXPECT_EQ(load("private"),
            "Version 1.5 of c creates a conflict.\n(c != 0 conflicts with private 1.0)\nexit 1");
}

// The members of a conflict: the packages from the one declaring it down to
// the one meeting it, the nearest way first found, in order from the top.
TEST_F(VerifyTest, ConflictMembersRunFromTheDeclaringPackageDown) {
  add_package("t", "c", "", "1.5");
  add_package("t", "m1", "Requires: m3\n");
  add_package("t", "m2", "Requires: c\n");
  add_package("t", "m3", "Requires: c\n");
  // c lies two steps away through m2 and three through m1 and m3. The search goes level by level
  // and keeps the first parent it notes, so the path is top, m2, c.
  add_package("t", "top", "Requires: m1, m2\nConflicts: c\n");
  add_package("t", "self", "Conflicts: self\n");
  // A deep chain, the conflict at its bottom.
  const int depth = 3000;
  // Each package requires the next; the last, d2999, has version 2.2999 and the others 1.0, so the
  // conflict d2999 >= 2 is met at the very bottom.
  for (int i = 0; i < depth; ++i)
    add_package("t", "d" + std::to_string(i),
                i + 1 < depth ? "Requires: d" + std::to_string(i + 1) + "\n"
                              : std::string(),
                i + 1 < depth ? "1.0" : "2." + std::to_string(i));
  add_package("t", "deep", "Requires: d0\nConflicts: d" + std::to_string(depth - 1) + " >= 2\n");
  init({"t"});
  auto members = [&](const char* name) {
    restart();
    Failure failure;
    // Details are collected only while this pointer is set. It points at a local, so it is cleared
    // before the lambda returns.
    engine().failure = &failure;
    EXPECT_NE(load(name).find("exit 1"), std::string::npos) << name;
    engine().failure = nullptr;
    EXPECT_EQ(failure.kind, Failure::Kind::conflict) << name;
    return failure.members;
  };
  struct Expected {
    const char* package;
    std::string version;
  };
  auto expect = [&](const std::vector<Failure::Step>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].package, want[i].package) << i;
      EXPECT_EQ(got[i].version, want[i].version) << i;
      EXPECT_EQ(got[i].file, path(std::string("t/") + want[i].package + ".lx")) << i;
      EXPECT_FALSE(got[i].requirement) << i;
    }
  };
  expect(members("top"), {{"top", "1.0"}, {"m2", "1.0"}, {"c", "1.5"}});
  expect(members("self"), {{"self", "1.0"}});

  const std::vector<Failure::Step> deep = members("deep");
  ASSERT_EQ(deep.size(), static_cast<size_t>(depth + 1));
  EXPECT_EQ(deep.front().package, "deep");
  for (int i = 0; i < depth; ++i) {
    EXPECT_EQ(deep[i + 1].package, "d" + std::to_string(i));
    // One gap would shift every later step, so the loop stops at the first mismatch rather than
    // report thousands.
    if (deep[i + 1].package != "d" + std::to_string(i)) break;
  }
  EXPECT_EQ(deep.back().version, "2." + std::to_string(depth - 1));
}

TEST_F(VerifyTest, CyclesWithIncompletePackagesFailSafely) {
  // b is verified while a is still loading; a has no version yet as far as
  // b's checks go, and a's own verification reports the missing field.
  add("t", "a", "Name: a\nDescription: d\nRequires: b\n");
  add_package("t", "b", "Requires: a >= 1\nConflicts: a\n");
  add_package("t", "p", "Requires: q\n");
  add_package("t", "q", "Requires: p = 2\n");
  init({"t"});
  // b skips its a >= 1 test because a has no version yet, then takes the absent version as empty
  // in the conflict test, which is why two blanks follow the word Version.
  EXPECT_EQ(load("a"),
            "Version  of a creates a conflict.\n(a (any) (any) conflicts with b 1.0)\nexit 1");
  restart();
  // p is registered but not complete when q checks its constraint.
  EXPECT_EQ(load("p"), "Package 'q' requires 'p = 2' but version of p is 1.0\nexit 1");
}

TEST_F(VerifyTest, MissingVersionInCycleEndsAtItsOwnCheck) {
  add("t", "a", "Name: a\nDescription: d\nRequires: b\n");
  add_package("t", "b", "Requires: a >= 1\n");
  init({"t"});
  // b passes, having skipped the version test, and a fails when its own fields are checked.
  EXPECT_EQ(load("a"), "Package 'a' has no Version: field\nexit 1");
}

TEST_F(VerifyTest, SystemDirectoriesAreRemoved) {
  add_package("t", "p",
              "Cflags: -I/usr/include -I/usr/include/ -I/usr/include/foo -I/opt/inc -DX -I\n"
              "Libs: -L/usr/lib -L/lib -L/usr/lib/ -L/usr/lib64 -L/opt/lib -lp\n");
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    std::string cflags, libs;
  };
  // Directories are compared as whole text: /usr/include/ with its slash and /usr/include/foo both
  // stay.
  const std::string default_cflags =
      "CFLAGS_I -I/usr/include/; CFLAGS_I -I/usr/include/foo; CFLAGS_I -I/opt/inc; "
      "CFLAGS_OTHER -DX; CFLAGS_I -I";
  const std::string default_libs =
      "LIBS_L -L/usr/lib/; LIBS_L -L/usr/lib64; LIBS_L -L/opt/lib; LIBS_l -lp";
  const std::string all_cflags = "CFLAGS_I -I/usr/include; " + default_cflags;
  const std::string all_libs = "LIBS_L -L/usr/lib; LIBS_L -L/lib; " + default_libs;
  // C_INCLUDE_PATH and CPLUS_INCLUDE_PATH add to the default include directories, whereas the
  // LODEX_SYSTEM_ variables replace the defaults, so -I/usr/include comes back there. The trailing
  // colon of "/x:" yields an empty directory, which matches the bare -I because that flag names an
  // empty one.
  const Case cases[] = {
      {{}, default_cflags, default_libs},
      {{{"LODEX_ALLOW_SYSTEM_CFLAGS", ""}, {"LODEX_ALLOW_SYSTEM_LIBS", ""}}, all_cflags, all_libs},
      {{{"C_INCLUDE_PATH", "/opt/inc"}},
       "CFLAGS_I -I/usr/include/; CFLAGS_I -I/usr/include/foo; CFLAGS_OTHER -DX; CFLAGS_I -I",
       default_libs},
      {{{"CPLUS_INCLUDE_PATH", "/x:"}},
       "CFLAGS_I -I/usr/include/; CFLAGS_I -I/usr/include/foo; CFLAGS_I -I/opt/inc; "
       "CFLAGS_OTHER -DX",
       default_libs},
      {{{"LODEX_SYSTEM_INCLUDE_PATH", "/opt/inc"}, {"LODEX_SYSTEM_LIBRARY_PATH", "/usr/lib64"}},
       "CFLAGS_I -I/usr/include; CFLAGS_I -I/usr/include/; CFLAGS_I -I/usr/include/foo; "
       "CFLAGS_OTHER -DX; CFLAGS_I -I",
       "LIBS_L -L/usr/lib; LIBS_L -L/lib; LIBS_L -L/usr/lib/; LIBS_L -L/opt/lib; LIBS_l -lp"},
      {{{"LODEX_SYSTEM_INCLUDE_PATH", ""}, {"LODEX_SYSTEM_LIBRARY_PATH", ""}}, all_cflags,
       all_libs},
  };
  init({"t"});
  for (const Case& c : cases) {
    std::vector<std::string> environment;
    for (const auto& [name, value] : c.env) environment.push_back(std::string(name) + "=" + value);
    restart(environment);
    Package* p = get("p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(describe_flags(p->cflags()), c.cflags) << (c.env.empty() ? "" : c.env[0].first);
    EXPECT_EQ(describe_flags(p->libs()), c.libs) << (c.env.empty() ? "" : c.env[0].first);
  }
}

TEST_F(VerifyTest, SystemDirectoryTrace) {
  add_package("t", "p", "Cflags: -I/usr/include\nLibs: -L/lib\n");
  init({"t"});
  {
    restart({"C_INCLUDE_PATH=/usr/include", "LODEX_ALLOW_SYSTEM_CFLAGS=1"});
    diagnostics().want_debug_spew = true;
    clear_output();
    get("p");
    const std::string trace = err();
    // /usr/include is a system directory twice here, by default and through C_INCLUDE_PATH. A flag
    // that is allowed goes on to the next directory after a match, so the line appears twice; one
    // that is removed stops at the first.
    const std::string has = "Package p has -I/usr/include in Cflags\n";
    EXPECT_NE(trace.find(has + has), std::string::npos) << trace;
    EXPECT_NE(trace.find("Package p has -L /lib in Libs\nRemoving -L /lib from libs for p\n"),
              std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("Removing -I"), std::string::npos) << trace;
  }
  restart();
  diagnostics().want_debug_spew = true;
  get("p");
  EXPECT_NE(err().find("Package p has -I/usr/include in Cflags\n"
                            "Removing -I/usr/include from cflags for p\n"),
            std::string::npos)
      << err();
}

}  // namespace
}  // namespace lodex::impl
