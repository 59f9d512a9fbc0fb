// Variable lookup for one package and over a list of packages.
#include "engine/engine.h"
#include "engine/pkg.h"

namespace lodex::impl {

const char* package_get_var(const Engine& engine, const PackageFile& file, std::string_view name) {
  if (const char* global = engine.globals.lookup(name)) return global;
  if (const char* value = file.own_variable(name)) return value;
  if (name == "lxfiledir" && file.file_dir) return file.file_dir;
  return nullptr;
}

std::string packages_get_var(const Engine& engine, const std::vector<Package*>& packages,
                             std::string_view name) {
  std::string text;
  for (const Package* package : packages) {
    if (const char* value = package_get_var(engine, *package->file, name)) {
      text += value;
      text += ' ';
    }
  }
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace lodex::impl
