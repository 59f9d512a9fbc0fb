#include "parse/file_reader.h"

#include <glib.h>

#include <cerrno>
#include <cstring>

#include "char_class.h"
#include "main/diagnostics.h"
#include "parse/flag_fields.h"
#include "parse/module_list.h"
#include "parse/value.h"

namespace {

struct FileCloser {
  void operator()(FILE* stream) const { fclose(stream); }
};

bool is_keyword_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.'; }

void set_simple_field(std::optional<std::string>& field, const char* keyword, Package& package,
                      std::string_view value, const char* path) {
  if (field) {
    verbose_error("%s field occurs twice in '%s'\n", keyword, path);
    lodex_exit(1);
  }
  field = trim_and_sub(package, value, path);
}

void define_package_variable(Package& package, const std::string& name, std::string_view value,
                             const char* path) {
  if (!package.variables) package.variables = std::make_unique<StringTable>();
  if (package.variables->contains(name.c_str())) {
    verbose_error("Duplicate definition of variable '%s' in '%s'\n", name.c_str(), path);
    lodex_exit(1);
  }
  const std::string substituted = trim_and_sub(package, value, path);
  debug_spew(" Variable declaration, '%s' has value '%s'\n", name.c_str(), substituted.c_str());
  package.variables->insert(name.c_str(), substituted.c_str());
}

}  // namespace

bool read_one_line(FILE* stream, std::string& line) {
  line.clear();
  bool escaped = false;
  bool in_comment = false;
  bool read_any = false;
  for (;;) {
    int c = getc_unlocked(stream);
    if (c == EOF) {
      if (escaped) line += '\\';
      break;
    }
    read_any = true;
    if (escaped) {
      escaped = false;
      if (c == '#') {
        line += '#';
      } else if (c == '\n' || c == '\r') {
        // A continued line: the line end goes, and a CR LF or LF CR pair
        // counts as one line end.
        int next = getc_unlocked(stream);
        if (!((c == '\r' && next == '\n') || (c == '\n' && next == '\r'))) ungetc(next, stream);
      } else {
        line += '\\';
        line += static_cast<char>(c);
      }
    } else if (c == '#') {
      in_comment = true;
    } else if (c == '\\') {
      if (!in_comment) escaped = true;
    } else if (c == '\n') {
      int next = getc_unlocked(stream);
      if (next != '\r') ungetc(next, stream);
      break;
    } else if (!in_comment) {
      line += static_cast<char>(c);
    }
  }
  return read_any;
}

void parse_name(Package& package, std::string_view value, const char* path) {
  set_simple_field(package.name, "Name", package, value, path);
}

void parse_description(Package& package, std::string_view value, const char* path) {
  set_simple_field(package.description, "Description", package, value, path);
}

void parse_version(Package& package, std::string_view value, const char* path) {
  set_simple_field(package.version, "Version", package, value, path);
}

void parse_url(Package& package, std::string_view value, const char* path) {
  set_simple_field(package.url, "URL", package, value, path);
}

void parse_line(Package& package, const char* untrimmed, const char* path, int ignore_requires,
                int ignore_private_libs, int ignore_requires_private) {
  debug_spew("  line>%s\n", untrimmed);
  const std::string line = trim_string(untrimmed);
  if (line.empty()) return;

  size_t pos = 0;
  while (pos < line.size() && is_keyword_char(line[pos])) pos++;
  const std::string keyword = line.substr(0, pos);
  while (pos < line.size() && is_blank(line[pos])) pos++;
  if (pos == line.size()) return;

  const char separator = line[pos++];
  while (pos < line.size() && is_blank(line[pos])) pos++;
  const std::string_view value = std::string_view(line).substr(pos);

  if (separator == ':') {
    if (keyword == "Name") {
      parse_name(package, value, path);
    } else if (keyword == "Description") {
      parse_description(package, value, path);
    } else if (keyword == "Version") {
      parse_version(package, value, path);
    } else if (keyword == "Requires.private") {
      if (!ignore_requires_private) parse_requires_private(package, value, path);
    } else if (keyword == "Requires") {
      if (!ignore_requires) parse_requires(package, value, path);
    } else if (keyword == "Libs.private" && !ignore_private_libs) {
      parse_libs_private(package, value, path);
    } else if (keyword == "Libs") {
      parse_libs(package, value, path);
    } else if (keyword == "Cflags" || keyword == "CFlags") {
      parse_cflags(package, value, path);
    } else if (keyword == "Conflicts") {
      parse_conflicts(package, value, path);
    } else if (keyword == "URL") {
      parse_url(package, value, path);
    } else {
      debug_spew("Unknown keyword '%s' in '%s'\n", keyword.c_str(), path);
    }
  } else if (separator == '=') {
    define_package_variable(package, keyword, value, path);
  }
}

std::unique_ptr<Package> parse_package_file(const char* path, int ignore_requires,
                                            int ignore_private_libs, int ignore_requires_private) {
  std::unique_ptr<FILE, FileCloser> stream(fopen(path, "r"));
  if (!stream) {
    verbose_error("Failed to open '%s': %s\n", path, strerror(errno));
    return nullptr;
  }
  debug_spew("Parsing package file '%s'\n", path);

  auto package = std::make_unique<Package>();
  gchar* dir = g_path_get_dirname(path);
  package->file_dir = dir;
  g_free(dir);

  std::string line;
  bool any_line = false;
  while (read_one_line(stream.get(), line)) {
    any_line = true;
    parse_line(*package, line.c_str(), path, ignore_requires, ignore_private_libs,
               ignore_requires_private);
  }
  // A read error is not the end of the file: what was read may be partial.
  if (ferror(stream.get())) {
    verbose_error("Failed to read '%s': %s\n", path, strerror(errno));
    return nullptr;
  }
  if (!any_line) verbose_error("Package file '%s' appears to be empty\n", path);
  return package;
}
