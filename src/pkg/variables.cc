// Variable lookup for one package and over a list of packages.
#include "pkg/pkg.h"

std::optional<std::string> package_get_var(const Package& package, const std::string& name) {
  if (const char* global = lookup_global_variable(name.c_str())) return std::string(global);
  if (package.variables) {
    if (const char* value = package.variables->lookup(name.c_str())) return std::string(value);
  }
  if (name == "lxfiledir" && package.file_dir) return package.file_dir;
  return std::nullopt;
}

std::string packages_get_var(const std::vector<Package*>& packages, const std::string& name) {
  std::string text;
  for (const Package* package : packages) {
    if (std::optional<std::string> value = package_get_var(*package, name)) {
      text += *value;
      text += ' ';
    }
  }
  if (!text.empty()) text.pop_back();
  return text;
}
