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

void fill_module_list(std::vector<PackageBuilder::Requirement>& field, uint32_t& field_line, const char* keyword,
                      ReadContext& file, std::string_view value) {
  if (!field.empty()) file.refuse_second_line(keyword);
  const std::string_view text = trim_and_sub(file, value, file.buffers().value);
  // The items are read from the record's own copy of the text, and their
  // names and versions ended in place once all are read: the blank, comma
  // or zero byte after each is no part of any.
  PackageBuilder& package = file.package();
  const uint32_t base = package.add_text(text);
  const char* const copy = package.c_str(base);
  auto offset = [&](std::string_view part) { return base + static_cast<uint32_t>(part.data() - copy); };
  const ParsedItem problem = read_module_items(std::string_view(copy, text.size()), [&](const ModuleItem& item) {
    const uint32_t version = item.version.empty() ? PackageBuilder::none : offset(item.version);
    field.push_back({offset(item.name), static_cast<uint32_t>(item.name.size()), version,
                     static_cast<uint32_t>(item.version.size()), item.comparison});
  });
  if (problem.problem != ParsedItem::Problem::none) refuse_module_item(file.diagnostics(), problem, file.path);
  if (!field.empty()) field_line = file.line;
  char* const bytes = package.bytes().at(0);
  for (const PackageBuilder::Requirement& item : field) {
    bytes[item.name + item.name_length] = '\0';
    if (item.version != PackageBuilder::none) bytes[item.version + item.version_length] = '\0';
  }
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
  fill_module_list(file.package().requires_specs, file.package().field_lines.requires, "Requires", file, value);
}

void parse_requires_private(ReadContext& file, std::string_view value) {
  fill_module_list(file.package().requires_private_specs, file.package().field_lines.requires_private,
                   "Requires.private", file, value);
}

void parse_conflicts(ReadContext& file, std::string_view value) {
  fill_module_list(file.package().conflict_specs, file.package().field_lines.conflicts, "Conflicts", file, value);
}

}  // namespace lodex::impl
