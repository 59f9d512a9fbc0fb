// Search path, global variables and loading switches.
#include <glib.h>

#include <map>
#include <string>

#include "main/diagnostics.h"
#include "pkg/pkg.h"

std::vector<std::string> search_dirs;

int ignore_requires = 0;
int ignore_private_libs = 1;
int ignore_requires_private = 1;
int disable_uninstalled = 0;

namespace {

// A missing table and an empty one look the same to every lookup, so the
// table always exists. Looked up by views, without copying the name.
std::map<std::string, std::string, std::less<>>& globals() {
  // Allocated once and never deleted, so no destructor runs at exit and late lookups still find a
  // live table.
  static auto* table = new std::map<std::string, std::string, std::less<>>;
  return *table;
}

}  // namespace

void add_search_dir(const char* dir) { search_dirs.emplace_back(dir); }

void add_search_dirs(const char* path, const char* delimiter) {
  // With no limit on the pieces, empty components survive: "/a::/b" gives three directories, the
  // middle one empty. An empty path gives none at all.
  gchar** components = g_strsplit(path, delimiter, -1);
  for (gchar** it = components; *it != nullptr; ++it) {
    debug_spew("Adding directory '%s' from LODEX_PATH\n", *it);
    add_search_dir(*it);
  }
  g_strfreev(components);
}

void define_global_variable(const char* name, const char* value) {
  auto& table = globals();
  // Checked before storing because emplace would silently keep the first value and drop the
  // second.
  if (table.find(std::string_view(name)) != table.end()) {
    verbose_error("Variable '%s' defined twice globally\n", name);
    lodex_exit(1);
  }
  table.emplace(name, value);
  debug_spew("Global variable definition '%s' = '%s'\n", name, value);
}

const char* lookup_global_variable(std::string_view name) {
  auto& table = globals();
  auto it = table.find(name);
  // The pointer looks into the table's own string. Definitions are never overwritten, so it stays
  // good until reset_pkg_settings() clears the table.
  return it == table.end() ? nullptr : it->second.c_str();
}

void enable_private_libs() { ignore_private_libs = 0; }
void disable_private_libs() { ignore_private_libs = 1; }
void enable_requires() { ignore_requires = 0; }
void disable_requires() { ignore_requires = 1; }
void enable_requires_private() { ignore_requires_private = 0; }
void disable_requires_private() { ignore_requires_private = 1; }

// Repeats the initial values given at the top, so a default changed there must be changed here
// too. Pointers from earlier global lookups dangle afterwards.
void reset_pkg_settings() {
  search_dirs.clear();
  globals().clear();
  ignore_requires = 0;
  ignore_private_libs = 1;
  ignore_requires_private = 1;
  disable_uninstalled = 0;
}
