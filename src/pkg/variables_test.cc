/*
 * Checks how a variable is resolved for one package and how the values of several packages are
 * joined. Packages are built in memory with only the variables a test needs, and global
 * definitions are added through define_global_variable(). Together the cases fix the order of the
 * sources and the difference between an empty value and a missing one.
 */
#include <gtest/gtest.h>

#include "pkg/pkg.h"
#include "test_support/engine_fixture.h"

namespace {

using VariablesTest = EngineTest;

// Leaves the other fields as Package sets them, so file_dir is absent unless a test assigns it.
Package package_with(std::initializer_list<std::pair<const char*, const char*>> variables) {
  Package package;
  if (variables.size() != 0) {
    for (const auto& [name, value] : variables) package.variables.insert(name, value);
  }
  return package;
}

TEST_F(VariablesTest, LookupOrderIsGlobalsPackageThenFileDir) {
  Package package = package_with({{"prefix", "/pkg"}, {"libdir", "/pkg/lib"}});
  package.file_dir = "/dir";
  define_global_variable("prefix", "/global");

  EXPECT_EQ(package_get_var(package, "prefix"), "/global");
  EXPECT_EQ(package_get_var(package, "libdir"), "/pkg/lib");
  EXPECT_EQ(package_get_var(package, "lxfiledir"), "/dir");
  EXPECT_EQ(package_get_var(package, "LIBDIR"), std::nullopt);

  package.variables.insert("lxfiledir", "/own");
  // The package's own variable now hides file_dir, and the global defined next hides both.
  EXPECT_EQ(package_get_var(package, "lxfiledir"), "/own");
  define_global_variable("lxfiledir", "/g");
  EXPECT_EQ(package_get_var(package, "lxfiledir"), "/g");
}

TEST_F(VariablesTest, FileDirAbsentGivesNone) {
  Package virtual_like = package_with({});
  EXPECT_EQ(package_get_var(virtual_like, "lxfiledir"), std::nullopt);
  EXPECT_EQ(package_get_var(virtual_like, "anything"), std::nullopt);
}

TEST_F(VariablesTest, EmptyValueIsNotNone) {
  Package package = package_with({{"empty", ""}});
  // Compares with a present but empty string; std::nullopt would not be equal to it.
  EXPECT_EQ(package_get_var(package, "empty"), std::string());
}

TEST_F(VariablesTest, JoinsValuesOverPackages) {
  Package a = package_with({{"v", "one"}});
  Package none = package_with({{"other", "x"}});
  Package b = package_with({{"v", "two"}});
  Package empty = package_with({{"v", ""}});
  struct Case {
    std::vector<Package*> packages;
    std::string joined;
  };
  // A package without the variable adds nothing, not even a space, while an empty value keeps its
  // separator. A package listed twice is counted twice.
  const Case cases[] = {
      {{&a, &none, &b}, "one two"},
      {{&empty, &b}, " two"},
      {{&empty}, ""},
      {{&b, &empty}, "two "},
      {{}, ""},
      {{&none, &none}, ""},
      {{&a, &a}, "one one"},
  };
  for (const Case& c : cases) EXPECT_EQ(packages_get_var(c.packages, "v"), c.joined);
}

TEST_F(VariablesTest, SysrootGlobalHidesPackageValue) {
  Package package = package_with({{"lx_sysrootdir", "/mine"}});
  define_global_variable("lx_sysrootdir", "/");
  EXPECT_EQ(package_get_var(package, "lx_sysrootdir"), "/");
}

}  // namespace
