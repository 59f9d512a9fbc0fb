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

// Expands the value and splits it into arguments, then hands them to use()
// unless the value expands to nothing. Ends the run when splitting fails.
template <typename Use>
void split_field(ReadContext& file, std::string_view value, const char* keyword, Use use) {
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
  use(arguments);
}

// Classifies linker arguments and adds their flags to the package's libs.
void add_linker_flags(ReadContext& file, const std::vector<std::string_view>& arguments) {
  PackageBuilder& package = file.package();
  package.libs.reserve(package.libs.size() + arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    const uint32_t offset = add_escaped(package, arguments[i]);
    const std::string_view arg(package.c_str(offset), package.length(offset));
    if (starts_with(arg, "-l") && !starts_with(arg, "-lib:")) {
      package.libs.push_back({offset, LIBS_l});
    } else if (starts_with(arg, "-L")) {
      package.libs.push_back({offset, LIBS_L});
    } else if (arg == "-framework" && i + 1 < arguments.size()) {
      join_next(package, offset, arguments[++i]);
      package.libs.push_back({offset, LIBS_OTHER});
    } else if (!arg.empty()) {
      package.libs.push_back({offset, LIBS_OTHER});
    } else {
      package.drop_text(offset);
    }
  }
}

// Classifies compiler arguments and adds their flags to the package's cflags.
void add_compiler_flags(ReadContext& file, const std::vector<std::string_view>& arguments) {
  PackageBuilder& package = file.package();
  package.cflags.reserve(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    const uint32_t offset = add_escaped(package, arguments[i]);
    const std::string_view arg(package.c_str(offset), package.length(offset));
    if (starts_with(arg, "-I")) {
      package.cflags.push_back({offset, CFLAGS_I});
    } else if (arg == "-idirafter" && i + 1 < arguments.size()) {
      join_next(package, offset, arguments[++i]);
      package.cflags.push_back({offset, CFLAGS_OTHER});
    } else if (!arg.empty()) {
      package.cflags.push_back({offset, CFLAGS_OTHER});
    } else {
      package.drop_text(offset);
    }
  }
}

}  // namespace

void parse_libs(ReadContext& file, std::string_view value) {
  if (file.package().libs_seen > 0) file.refuse_second_line("Libs");
  split_field(file, value, "Libs", [&](const auto& arguments) { add_linker_flags(file, arguments); });
  file.package().libs_seen++;
}

void parse_libs_private(ReadContext& file, std::string_view value) {
  if (file.package().libs_private_seen > 0) file.refuse_second_line("Libs.private");
  split_field(file, value, "Libs.private", [&](const auto& arguments) { add_linker_flags(file, arguments); });
  file.package().libs_private_seen++;
}

void parse_cflags(ReadContext& file, std::string_view value) {
  if (!file.package().cflags.empty()) file.refuse_second_line("Cflags");
  split_field(file, value, "Cflags", [&](const auto& arguments) { add_compiler_flags(file, arguments); });
}

}  // namespace lodex::impl
