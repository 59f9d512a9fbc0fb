// Variable lookup for one package and over a list of packages.
#include "pkg/pkg.h"

// Null means not defined anywhere; an empty value is still a hit and stops the search. The pointer
// is borrowed from the global table or the package.
const char* find_variable(const Package& package, std::string_view name) {
  if (const char* global = lookup_global_variable(name)) return global;
  if (const char* value = package.variables.lookup(name)) return value;
  if (name == "lxfiledir" && package.file_dir) return package.file_dir->c_str();
  return nullptr;
}

std::optional<std::string> package_get_var(const Package& package, const std::string& name) {
  const char* value = find_variable(package, name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string packages_get_var(const std::vector<Package*>& packages, const std::string& name) {
  std::string text;
  for (const Package* package : packages) {
    if (std::optional<std::string> value = package_get_var(*package, name)) {
      text += *value;
      text += ' ';
    }
  }
  // Each value found added one space after it, so exactly one is removed. Values "" and "two" give
  // " two", keeping the empty one's separator.
  if (!text.empty()) text.pop_back();
  return text;
}
