#include "reader/fields.h"

#include <vector>

#include "reader/module_list.h"
#include "reader/read_context.h"
#include "reader/value.h"

namespace lodex::impl {

namespace {

// The field set to the value, trimmed and expanded; a description the record
// does not keep is still expanded (it may name an undefined variable) and
// kept as the empty text.
void set_simple_field(uint32_t& field, const char* keyword, ReadContext& file, std::string_view value,
                      bool kept = true) {
  if (field != PackageBuilder::none) file.refuse_second_line(keyword);
  PackageBuilder& package = file.package();
  const uint32_t offset = package.begin_text();
  append_trimmed_and_substituted(package.bytes(), file, value);
  if (!kept) package.drop_text(offset);
  package.end_text(offset);
  field = offset;
}

void fill_module_list(std::vector<PackageBuilder::Requirement>& field, const char* keyword, ReadContext& file,
                      std::string_view value) {
  if (!field.empty()) file.refuse_second_line(keyword);
  const std::string_view text = trim_and_sub(file, value, file.buffers().value);
  PackageBuilder& package = file.package();
  const ParsedItem problem = read_module_items(text, [&](const ModuleItem& item) {
    const uint32_t name = package.add_text(item.name);
    const uint32_t version = item.version.empty() ? PackageBuilder::none : package.add_text(item.version);
    field.push_back({name, static_cast<uint32_t>(item.name.size()), version, static_cast<uint32_t>(item.version.size()),
                     item.comparison});
  });
  if (problem.problem != ParsedItem::Problem::none) refuse_module_item(file.diagnostics(), problem, file.path);
}

}  // namespace

void parse_name(ReadContext& file, std::string_view value) {
  set_simple_field(file.package().name, "Name", file, value);
}

void parse_description(ReadContext& file, std::string_view value) {
  set_simple_field(file.package().description, "Description", file, value, file.package().keep().description);
}

void parse_version(ReadContext& file, std::string_view value) {
  set_simple_field(file.package().version, "Version", file, value);
}

void parse_url(ReadContext& file, std::string_view value) {
  set_simple_field(file.package().url, "URL", file, value);
}

void parse_requires(ReadContext& file, std::string_view value) {
  fill_module_list(file.package().requires_specs, "Requires", file, value);
}

void parse_requires_private(ReadContext& file, std::string_view value) {
  fill_module_list(file.package().requires_private_specs, "Requires.private", file, value);
}

void parse_conflicts(ReadContext& file, std::string_view value) {
  fill_module_list(file.package().conflict_specs, "Conflicts", file, value);
}

}  // namespace lodex::impl
