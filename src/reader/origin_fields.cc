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
  size_t left = kExpansionLimit;
  // A name that is not defined, or whose value would take the line past
  // what substitution may insert into a file, stays as written: these lines
  // never make the file fail, and take nothing from what the file's other
  // lines may insert (lodex itself does not read them).
  auto as_written = [&bytes](std::string_view name) {
    bytes.append(std::string_view("${"));
    bytes.append(name);
    bytes.push_back('}');
  };
  expand_variables(
      bytes, trim_view(value), [&file](std::string_view name) { return file.variable(name); }, as_written,
      left, as_written);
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
