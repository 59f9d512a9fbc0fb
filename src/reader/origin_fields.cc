#include "reader/origin_fields.h"

#include "reader/read_context.h"
#include "reader/value.h"

namespace lodex::impl {

namespace {

void set_origin_field(uint32_t& field, ReadContext& file, std::string_view value) {
  if (field != PackageBuilder::none) return;
  PackageBuilder& package = file.package();
  const uint32_t offset = package.begin_text();
  TextBuffer& bytes = package.bytes();
  expand_variables(
      bytes, trim_view(value), [&file](std::string_view name) { return file.variable(name); },
      [&bytes](std::string_view name) {
        bytes.append(std::string_view("${"));
        bytes.append(name);
        bytes.push_back('}');
      });
  package.end_text(offset);
  field = offset;
}

}  // namespace

void parse_license(ReadContext& file, std::string_view value) { set_origin_field(file.package().license, file, value); }

void parse_license_file(ReadContext& file, std::string_view value) {
  set_origin_field(file.package().license_file, file, value);
}

void parse_copyright(ReadContext& file, std::string_view value) {
  set_origin_field(file.package().copyright, file, value);
}

void parse_source(ReadContext& file, std::string_view value) { set_origin_field(file.package().source, file, value); }

void parse_supplier(ReadContext& file, std::string_view value) {
  set_origin_field(file.package().supplier, file, value);
}

}  // namespace lodex::impl
