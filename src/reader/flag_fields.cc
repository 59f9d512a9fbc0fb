#include "reader/flag_fields.h"

#include "base/text.h"
#include "reader/read_context.h"
#include "reader/shell_words.h"
#include "reader/value.h"

namespace lodex::impl {

namespace {

// What one argument of a field is: the type of its flag, and whether the
// argument after it belongs to the same flag (null type: no flag at all).
// Escaping changes none of the prefixes tested, so the argument is
// classified as it is, before it is escaped.
struct Classified {
  uint8_t type;
  bool joins_next;
};

Classified classify_linker_argument(std::string_view arg) {
  if (starts_with(arg, "-l") && !starts_with(arg, "-lib:")) return {FLAG_LIB, false};
  if (starts_with(arg, "-L")) return {FLAG_LIB_DIR, false};
  if (arg == "-framework") return {FLAG_LIBS_OTHER, true};
  return {arg.empty() ? uint8_t(0) : FLAG_LIBS_OTHER, false};
}

Classified classify_compiler_argument(std::string_view arg) {
  if (starts_with(arg, "-I")) return {FLAG_INCLUDE_DIR, false};
  if (arg == "-idirafter") return {FLAG_CFLAGS_OTHER, true};
  return {arg.empty() ? uint8_t(0) : FLAG_CFLAGS_OTHER, false};
}

// Makes typed flags of the arguments, trimmed; an argument that takes the
// next one joins it with a blank, when there is one. The flags are stored,
// escaped, in list when the record keeps them (list not null). Returns how
// many flags the arguments make.
uint32_t add_flags(PackageBuilder& package, std::vector<PackageBuilder::FlagItem>* list,
                   const std::vector<std::string_view>& arguments, Classified (*classify)(std::string_view)) {
  uint32_t made = 0;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view arg = trim_view(arguments[i]);
    const Classified kind = classify(arg);
    if (kind.type == 0) continue;
    made++;
    const bool joins = kind.joins_next && i + 1 < arguments.size();
    if (list) {
      const uint32_t offset = package.begin_text();
      append_escaped_for_shell(package.bytes(), arg);
      if (joins) {
        package.bytes().push_back(' ');
        append_escaped_for_shell(package.bytes(), trim_view(arguments[i + 1]));
      }
      list->push_back({offset, package.end_text(offset), kind.type});
    }
    if (joins) i++;
  }
  return made;
}

// Expands the value, splits it into arguments and makes their flags, unless
// the value expands to nothing. Ends the run when splitting fails. Returns a
// count that is 0 exactly when no flag is made: for flags the record does
// not keep, a plain text (trimmed, so it starts with no blank) is known to
// split into a word that makes a flag without being split.
uint32_t add_field(ReadContext& file, std::string_view value, const char* keyword,
                   std::vector<PackageBuilder::FlagItem>* list, Classified (*classify)(std::string_view)) {
  ReaderBuffers& buffers = file.buffers();
  const std::string_view text = trim_and_sub(file, value, buffers.value);
  if (text.empty()) return 0;
  if (list == nullptr && is_plain_shell_text(text)) return 1;
  std::vector<std::string_view>& arguments = buffers.words;
  arguments.clear();
  std::string error;
  if (!split_shell_words(text, arguments, buffers.word_storage, error)) {
    file.diagnostics().verbose_error("Couldn't parse %s field into an argument vector: %s\n", keyword,
                                     error.c_str());
    end_run(1);
  }
  return add_flags(file.package(), list, arguments, classify);
}

}  // namespace

void parse_libs(ReadContext& file, std::string_view value) {
  PackageBuilder& package = file.package();
  if (package.libs_seen > 0) file.refuse_second_line("Libs");
  add_field(file, value, "Libs", package.keep().libs ? &package.libs : nullptr, classify_linker_argument);
  package.libs_seen++;
}

void parse_libs_private(ReadContext& file, std::string_view value) {
  PackageBuilder& package = file.package();
  if (package.libs_private_seen > 0) file.refuse_second_line("Libs.private");
  add_field(file, value, "Libs.private", package.keep().libs ? &package.libs : nullptr, classify_linker_argument);
  package.libs_private_seen++;
}

void parse_cflags(ReadContext& file, std::string_view value) {
  PackageBuilder& package = file.package();
  if (package.cflags_given > 0) file.refuse_second_line("Cflags");
  package.cflags_given +=
      add_field(file, value, "Cflags", package.keep().cflags ? &package.cflags : nullptr, classify_compiler_argument);
}

}  // namespace lodex::impl
