#include "reader/flag_fields.h"

#include "base/text.h"
#include "reader/read_context.h"
#include "reader/shell_words.h"
#include "reader/value.h"

namespace lodex::impl {

namespace {

// Stores the argument trimmed and escaped; returns its offset.
uint32_t add_escaped(PackageBuilder& package, std::string_view argument) {
  const uint32_t offset = package.begin_text();
  append_escaped_for_shell(package.bytes(), trim_view(argument));
  package.end_text(offset);
  return offset;
}

// The flag just stored at offset, joined by one blank to the next argument,
// escaped.
void join_next(PackageBuilder& package, uint32_t offset, std::string_view next) {
  package.reopen_text();
  package.bytes().push_back(' ');
  append_escaped_for_shell(package.bytes(), trim_view(next));
  package.end_text(offset);
}

// What one argument of a field is: the type of its flag, and whether the
// argument after it belongs to the same flag (null type: no flag at all).
struct Classified {
  uint8_t type;
  bool joins_next;
};

Classified classify_linker_argument(std::string_view arg) {
  if (starts_with(arg, "-l") && !starts_with(arg, "-lib:")) return {LIBS_l, false};
  if (starts_with(arg, "-L")) return {LIBS_L, false};
  if (arg == "-framework") return {LIBS_OTHER, true};
  return {arg.empty() ? uint8_t(0) : LIBS_OTHER, false};
}

Classified classify_compiler_argument(std::string_view arg) {
  if (starts_with(arg, "-I")) return {CFLAGS_I, false};
  if (arg == "-idirafter") return {CFLAGS_OTHER, true};
  return {arg.empty() ? uint8_t(0) : CFLAGS_OTHER, false};
}

// Stores the arguments, escaped, as typed flags of the list; an argument
// that takes the next one joins it with a blank, when there is one.
void add_flags(PackageBuilder& package, std::vector<PackageBuilder::FlagItem>& list,
               const std::vector<std::string_view>& arguments, Classified (*classify)(std::string_view)) {
  list.reserve(list.size() + arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    const uint32_t offset = add_escaped(package, arguments[i]);
    const Classified kind = classify(std::string_view(package.c_str(offset), package.length(offset)));
    if (kind.type == 0) {
      package.drop_text(offset);
      continue;
    }
    if (kind.joins_next && i + 1 < arguments.size()) join_next(package, offset, arguments[++i]);
    list.push_back({offset, kind.type});
  }
}

// Expands the value, splits it into arguments and adds their flags to the
// list, unless the value expands to nothing. Ends the run when splitting
// fails.
void add_field(ReadContext& file, std::string_view value, const char* keyword,
               std::vector<PackageBuilder::FlagItem>& list, Classified (*classify)(std::string_view)) {
  std::string& text = file.buffers().value;
  trim_and_sub_into(text, file, value);
  if (text.empty()) return;
  std::vector<std::string_view>& arguments = file.buffers().words;
  arguments.clear();
  std::string error;
  if (!split_shell_words(text, arguments, file.buffers().word_storage, error)) {
    file.diagnostics().verbose_error("Couldn't parse %s field into an argument vector: %s\n", keyword,
                                     error.c_str());
    end_run(1);
  }
  add_flags(file.package(), list, arguments, classify);
}

}  // namespace

void parse_libs(ReadContext& file, std::string_view value) {
  PackageBuilder& package = file.package();
  if (package.libs_seen > 0) file.refuse_second_line("Libs");
  add_field(file, value, "Libs", package.libs, classify_linker_argument);
  package.libs_seen++;
}

void parse_libs_private(ReadContext& file, std::string_view value) {
  PackageBuilder& package = file.package();
  if (package.libs_private_seen > 0) file.refuse_second_line("Libs.private");
  add_field(file, value, "Libs.private", package.libs, classify_linker_argument);
  package.libs_private_seen++;
}

void parse_cflags(ReadContext& file, std::string_view value) {
  PackageBuilder& package = file.package();
  if (!package.cflags.empty()) file.refuse_second_line("Cflags");
  add_field(file, value, "Cflags", package.cflags, classify_compiler_argument);
}

}  // namespace lodex::impl
