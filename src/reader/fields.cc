#include "reader/fields.h"

#include <vector>

#include "reader/module_list.h"
#include "reader/read_context.h"
#include "reader/value.h"

namespace lodex::impl {

namespace {

void set_simple_field(uint32_t& field, const char* keyword, ReadContext& file, std::string_view value) {
  if (field != PackageBuilder::none) file.refuse_second_line(keyword);
  std::string& text = file.buffers().value;
  trim_and_sub_into(text, file, value);
  field = file.package().add_text(text);
}

void fill_module_list(std::vector<PackageBuilder::Requirement>& field, const char* keyword, ReadContext& file,
                      std::string_view value) {
  if (!field.empty()) file.refuse_second_line(keyword);
  std::string& text = file.buffers().value;
  trim_and_sub_into(text, file, value);
  std::vector<ModuleItem>& items = file.buffers().items;
  parse_module_list(file.diagnostics(), text, file.path, items);
  PackageBuilder& package = file.package();
  field.reserve(items.size());
  for (const ModuleItem& item : items) {
    const uint32_t name = package.add_text(item.name);
    const uint32_t version = item.version.empty() ? PackageBuilder::none : package.add_text(item.version);
    field.push_back({name, version, item.comparison});
  }
}

}  // namespace

void parse_name(ReadContext& file, std::string_view value) {
  set_simple_field(file.package().name, "Name", file, value);
}

void parse_description(ReadContext& file, std::string_view value) {
  set_simple_field(file.package().description, "Description", file, value);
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
