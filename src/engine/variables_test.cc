/*
 * Checks which definition of a variable wins for a package and how the values of several packages
 * are joined. Package files are put together with PackageBuilder rather than parsed from text, and
 * globals are defined on the fixture's engine. Lookups happen at the time of the call: a global
 * defined after a file was built still hides that file's value.
 */
#include <gtest/gtest.h>

#include <optional>

#include "reader/package_builder.h"
#include "test_support/engine_fixture.h"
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

class VariablesTest : public EngineTest {
 protected:
  // A record with these variables, read from a file in dir.
  PackageFilePtr file_with(std::initializer_list<std::pair<const char*, const char*>> variables,
                           const char* dir = "/dir") {
    PackageBuilder builder;
    builder.reset(dir);
    for (const auto& [name, value] : variables) builder.add_variable(name, value);
    PackageFilePtr file = builder.freeze();
    return file;
  }
  // Copies the value into an optional so that an undefined variable (null) stays distinct from one
  // defined as empty.
  std::optional<std::string> var(const PackageFile& file, const char* name) {
    const char* value = package_get_var(engine(), file, name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  void define(const char* name, const char* value) { define_global_variable(engine(), name, value); }
};

TEST_F(VariablesTest, LookupOrderIsGlobalsPackageThenFileDir) {
  const PackageFilePtr file = file_with({{"prefix", "/pkg"}, {"libdir", "/pkg/lib"}});
  define("prefix", "/global");

  EXPECT_EQ(var(*file, "prefix"), "/global");
  EXPECT_EQ(var(*file, "libdir"), "/pkg/lib");
  EXPECT_EQ(var(*file, "lxfiledir"), "/dir");
  EXPECT_EQ(var(*file, "LIBDIR"), std::nullopt);

  // The file's own lxfiledir hides the built-in one, and a global then hides both.
  const PackageFilePtr own = file_with({{"lxfiledir", "/own"}});
  EXPECT_EQ(var(*own, "lxfiledir"), "/own");
  define("lxfiledir", "/g");
  EXPECT_EQ(var(*own, "lxfiledir"), "/g");
}

TEST_F(VariablesTest, FileDirAbsentGivesNone) {
  // Its file_dir is null, so package_get_var() passes a view with null data and the built-in
  // variable is undefined too.
  const PackageFile virtual_like;  // no file, as the virtual package has none
  EXPECT_EQ(var(virtual_like, "lxfiledir"), std::nullopt);
  EXPECT_EQ(var(virtual_like, "anything"), std::nullopt);
}

TEST_F(VariablesTest, EmptyValueIsNotNone) {
  const PackageFilePtr file = file_with({{"empty", ""}});
  EXPECT_EQ(var(*file, "empty"), std::string());
}

TEST_F(VariablesTest, JoinsValuesOverPackages) {
  const PackageFilePtr a_file = file_with({{"v", "one"}});
  const PackageFilePtr none_file = file_with({{"other", "x"}});
  const PackageFilePtr b_file = file_with({{"v", "two"}});
  const PackageFilePtr empty_file = file_with({{"v", ""}});
  Package a, none, b, empty;
  // The packages hold plain pointers, so the files above must outlive the loop below.
  a.file = a_file.get();
  none.file = none_file.get();
  b.file = b_file.get();
  empty.file = empty_file.get();
  struct Case {
    std::vector<Package*> packages;
    std::string joined;
  };
  // Only the very last blank goes: b then empty builds "two" and two blanks and keeps one, while
  // empty alone builds one blank and ends up empty. A package without v adds nothing, not even a
  // blank.
  const Case cases[] = {
      {{&a, &none, &b}, "one two"},
      {{&empty, &b}, " two"},
      {{&empty}, ""},
      {{&b, &empty}, "two "},
      {{}, ""},
      {{&none, &none}, ""},
      {{&a, &a}, "one one"},
  };
  for (const Case& c : cases) EXPECT_EQ(packages_get_var(engine(), c.packages, "v"), c.joined);
}

TEST_F(VariablesTest, SysrootGlobalHidesPackageValue) {
  const PackageFilePtr file = file_with({{"lx_sysrootdir", "/mine"}});
  define("lx_sysrootdir", "/");
  EXPECT_EQ(var(*file, "lx_sysrootdir"), "/");
}

}  // namespace
}  // namespace lodex::impl
