/*
 * Turns the search's callbacks into debug_spew lines, each formatted from that callback's
 * arguments alone, so nothing is remembered from one step to the next. A directory comes as an
 * index and is looked up in the search path; entries and keys come as views printed by length;
 * lookups bring C strings. The observer leaves through trace_search as a plain SearchObserver and
 * borrows both the diagnostics and the path.
 */
#include "engine/search_trace.h"

namespace lodex::impl {

namespace {

// A string_view need not end in a NUL, so views are printed with '%.*s', whose precision must be
// an int and not a size_t. A three-character view into "foo.lx" prints "foo".
int length_of(std::string_view text) { return static_cast<int>(text.size()); }

class SearchTrace final : public SearchObserver {
 public:
  SearchTrace(Diagnostics& diagnostics, const std::vector<std::string>& search_dirs)
      : diagnostics_(diagnostics), search_dirs_(search_dirs) {}

  bool wants_whole_search() const override { return true; }
  bool wants_steps() const override { return true; }

  // The text made from error lasts until the end of the full call, so its c_str() stays valid
  // while the line is formatted.
  void dir_unopened(size_t dir, int error) override {
    diagnostics_.debug_spew("Cannot open directory '%s' in package search path: %s\n", search_dirs_[dir].c_str(),
                            error_text(error).c_str());
  }
  void scan_started(size_t dir) override {
    diagnostics_.debug_spew("Scanning directory '%s'\n", search_dirs_[dir].c_str());
  }
  void scan_met(size_t, std::string_view entry, bool package_file) override {
    if (package_file)
      diagnostics_.debug_spew("File '%.*s' appears to be a .lx file\n", length_of(entry), entry.data());
    else
      diagnostics_.debug_spew("Ignoring file '%.*s' in search directory; not a .lx file\n", length_of(entry),
                              entry.data());
  }
  void scan_shadowed(size_t, std::string_view entry, std::string_view key) override {
    diagnostics_.debug_spew("File '%.*s' ignored, we already know about package '%.*s'\n", length_of(entry),
                            entry.data(), length_of(key), key.data());
  }
  // For key "foo" and path "/a/foo.lx", a regular file gives "Will find package 'foo' in file
  // '/a/foo.lx'", anything else "Ignoring 'foo' while looking for '/a/foo.lx'".
  void scan_tested(size_t, std::string_view key, const std::string& path, bool regular) override {
    if (regular)
      diagnostics_.debug_spew("Will find package '%.*s' in file '%s'\n", length_of(key), key.data(), path.c_str());
    else
      diagnostics_.debug_spew("Ignoring '%.*s' while looking for '%s'; not a regular file.\n", length_of(key),
                              key.data(), path.c_str());
  }

  // A name taken as a filename gives both lines, the general one first.
  void lookup_started(const char* name, bool file_name) override {
    diagnostics_.debug_spew("Looking for package '%s'\n", name);
    if (file_name) diagnostics_.debug_spew("Considering '%s' to be a filename rather than a package name\n", name);
  }
  void uninstalled_taken(const char* name) override {
    diagnostics_.debug_spew("Preferring uninstalled version of package '%s'\n", name);
  }
  void file_reading(const char* name, const std::string& path) override {
    diagnostics_.debug_spew("Reading '%s' from file '%s'\n", name, path.c_str());
  }
  void file_unread(const std::string& path) override { diagnostics_.debug_spew("Failed to parse '%s'\n", path.c_str()); }
  void package_registered(const char* key, int position) override {
    diagnostics_.debug_spew("Path position of '%s' is %d\n", key, position);
    diagnostics_.debug_spew("Adding '%s' to list of known packages\n", key);
  }
  void requirement_sought(const char* package, const char* requirement, bool is_private) override {
    if (is_private)
      diagnostics_.debug_spew("Searching for '%s' private requirement '%s'\n", package, requirement);
    else
      diagnostics_.debug_spew("Searching for '%s' requirement '%s'\n", package, requirement);
  }

 private:
  Diagnostics& diagnostics_;
  // Borrowed, so the vector must outlive the observer, and each dir index passed in must be below
  // its size.
  const std::vector<std::string>& search_dirs_;
};

}  // namespace

std::unique_ptr<SearchObserver> trace_search(Diagnostics& diagnostics, const std::vector<std::string>& search_dirs) {
  return std::make_unique<SearchTrace>(diagnostics, search_dirs);
}

}  // namespace lodex::impl
