#include "reader/keywords.h"

#include <string>
#include <string_view>

#include "reader/fields.h"
#include "reader/flag_fields.h"
#include "reader/line_reader.h"
#include "reader/origin_fields.h"
#include "reader/read_context.h"
#include "reader/value.h"

namespace lodex::impl {

namespace {

using Handler = void (*)(ReadContext&, std::string_view);

// The switch that leaves a keyword's lines unread, if any.
enum class Skip { never, without_requires, without_requires_private, without_private_libs, without_origin };

struct Keyword {
  std::string_view name;  // its length known when the table is made
  Handler handler;
  Skip skip;
  // A line left unread is traced as an unknown keyword.
  bool unread_is_unknown;
  // A line read is traced as an unknown keyword all the same: lodex gives it
  // no meaning, and its trace stays the one of a file without the keyword.
  bool read_is_unknown = false;
};

// Matching is case-sensitive, so the two spellings of Cflags need a row each. They share a handler
// and its count, so one after the other is treated as a repetition once the first has made a flag.
constexpr Keyword kKeywords[] = {
    {"Name", parse_name, Skip::never, false},
    {"Description", parse_description, Skip::never, false},
    {"Version", parse_version, Skip::never, false},
    {"Requires.private", parse_requires_private, Skip::without_requires_private, false},
    {"Requires", parse_requires, Skip::without_requires, false},
    {"Libs.private", parse_libs_private, Skip::without_private_libs, true},
    {"Libs", parse_libs, Skip::never, false},
    {"Cflags", parse_cflags, Skip::never, false},
    {"CFlags", parse_cflags, Skip::never, false},
    {"Conflicts", parse_conflicts, Skip::never, false},
    {"URL", parse_url, Skip::never, false},
    {"License", parse_license, Skip::without_origin, true, true},
    {"License.file", parse_license_file, Skip::without_origin, true, true},
    {"Copyright", parse_copyright, Skip::without_origin, true, true},
    {"Source", parse_source, Skip::without_origin, true, true},
    {"Supplier", parse_supplier, Skip::without_origin, true, true},
};

// The keyword of that text, or null. Lengths and first letters tell almost
// every keyword apart before any text is compared.
const Keyword* find_keyword(std::string_view text) {
  for (const Keyword& keyword : kKeywords) {
    const std::string_view name = keyword.name;
    // Equal sizes mean text is not empty here, so reading its first byte is valid.
    if (name.size() == text.size() && name[0] == text[0] && name == text) return &keyword;
  }
  return nullptr;
}

bool skipped(Skip skip, const ReaderSwitches& switches) {
  switch (skip) {
    case Skip::never: return false;
    case Skip::without_requires: return switches.ignore_requires;
    case Skip::without_requires_private: return switches.ignore_requires_private;
    case Skip::without_private_libs: return switches.ignore_private_libs;
    // This switch says what to keep, where the others say what to ignore, hence the negation.
    case Skip::without_origin: return !switches.keep.origin;
  }
  return false;
}

void define_package_variable(ReadContext& file, std::string_view name, std::string_view value) {
  PackageBuilder& package = file.package();
  Diagnostics& diagnostics = file.diagnostics();
  // Checked before the value is expanded, so a duplicate is reported ahead of any trouble in its
  // value. The name is copied because %s needs a terminated string and a view has no such promise.
  if (package.has_variable(name)) {
    const std::string shown(name);
    diagnostics.verbose_error("Duplicate definition of variable '%s' in '%s'\n", shown.c_str(), file.path);
    end_run(1);
  }
  // The callback writes the expanded value straight into the package's buffer. The trace below
  // prints the result with %s, so it relies on a zero byte after the stored text.
  const std::string_view substituted = package.add_variable_written(
      name, [&](TextBuffer& buffer) { append_trimmed_and_substituted(buffer, file, value); });
  if (diagnostics.want_debug_spew) {
    const std::string shown(name);
    diagnostics.debug_spew(" Variable declaration, '%s' has value '%s'\n", shown.c_str(), substituted.data());
  }
}

}  // namespace

void parse_line(ReadContext& file, std::string_view untrimmed) {
  Diagnostics& diagnostics = file.diagnostics();
  if (diagnostics.want_debug_spew) diagnostics.debug_spew("  line>%s\n", untrimmed.data());
  LineParts line;
  if (!split_line(untrimmed, line)) return;

  if (line.separator == '=') {
    define_package_variable(file, line.keyword, line.value);
    return;
  }
  if (line.separator != ':') return;
  const Keyword* keyword = line.keyword.empty() ? nullptr : find_keyword(line.keyword);
  // Four outcomes: Name is read and returns; License, when kept, is read and then traced as
  // unknown; Requires, when ignored, returns silently; Libs.private, when ignored, is traced as
  // unknown.
  if (keyword) {
    if (!skipped(keyword->skip, file.switches)) {
      keyword->handler(file, line.value);
      if (!keyword->read_is_unknown) return;
    } else if (!keyword->unread_is_unknown) {
      return;
    }
  }
  // Also reached by a line with a colon but no keyword, whose name is then shown empty.
  if (diagnostics.want_debug_spew) {
    const std::string shown(line.keyword);
    diagnostics.debug_spew("Unknown keyword '%s' in '%s'\n", shown.c_str(), file.path);
  }
}

}  // namespace lodex::impl
