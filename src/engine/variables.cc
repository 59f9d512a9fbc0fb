/*
 * Looks a variable up for one package through variable_in_scope(), handing it the globals, the
 * file's own variables and the file's directory, and joins the values found over a list of
 * packages.
 */
#include "engine/variables.h"

#include "engine/engine.h"
#include "reader/variable_scope.h"

namespace lodex::impl {

const char* package_get_var(const Engine& engine, const PackageFile& file, std::string_view name) {
  // Every value is a zero-terminated text.
  return variable_in_scope(
             engine.globals, [&file](std::string_view own) { return file.own_variable(own); },
             file.file_dir ? std::string_view(file.file_dir) : std::string_view(), name)
      .data();
}
std::string packages_get_var(const Engine& engine, const std::vector<Package*>& packages,
                             std::string_view name) {
  std::string text;
  for (const Package* package : packages) {
    // An empty value is not null and still adds its blank, so "" then "two" gives " two".
    if (const char* value = package_get_var(engine, *package->file, name)) {
      text += value;
      text += ' ';
    }
  }
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace lodex::impl
