/*
 * Reads a package file into a Package. parse_package_file loads all the bytes, parse_package_bytes
 * cuts them into logical lines with read_one_line, and parse_line hands each line to a field
 * parser or defines a variable. Lines are taken from top to bottom, so a value is substituted
 * against the package as the earlier lines left it. The work buffers are static and line ends are
 * overwritten in place, so one file must be finished before the next is begun.
 */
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

// Needs no null check, because unique_ptr does not call its deleter for a null pointer.
struct FileCloser {
  void operator()(FILE* stream) const { fclose(stream); }
};

// The bytes that end a run of plain text in a line.
struct LineSpecial {
  bool bytes[256] = {};
  LineSpecial() {
    // The cast matters where char is signed: a byte above 0x7f would otherwise give a negative
    // index.
    for (char c : {'\n', '#', '\\'}) bytes[static_cast<unsigned char>(c)] = true;
  }
  bool operator[](unsigned char c) const { return bytes[c]; }
};
const LineSpecial line_special;

// The dot is included so that names such as Requires.private are read as one keyword.
bool is_keyword_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.'; }

void set_simple_field(std::optional<std::string>& field, const char* keyword, Package& package,
                      std::string_view value, const char* path) {
  // The optional records whether the field was seen, so a repeated line ends the run instead of
  // overwriting the first value.
  if (field) {
    verbose_error("%s field occurs twice in '%s'\n", keyword, path);
    lodex_exit(1);
  }
  field = trim_and_sub(package, value, path);
}

void define_package_variable(Package& package, std::string_view name, std::string_view value,
                             const char* path) {
  // A variable is defined once per package; a second definition is fatal, even with the same
  // value.
  if (package.variables.contains(name)) {
    const std::string shown(name);
    verbose_error("Duplicate definition of variable '%s' in '%s'\n", shown.c_str(), path);
    lodex_exit(1);
  }
  static std::string substituted;  // kept from one variable line to the next
  trim_and_sub_into(substituted, package, value, path);
  // The name is a view without a terminator, so %s needs a copy; the check avoids making one when
  // tracing is off.
  if (want_debug_spew) {
    const std::string shown(name);
    debug_spew(" Variable declaration, '%s' has value '%s'\n", shown.c_str(), substituted.c_str());
  }
  package.variables.insert(name, substituted);
}

}  // namespace

// Yields the next logical line, with comments removed and continued lines joined. The result
// points into the source or into scratch, so it holds only until the next call. Callers use
// line.data() as a C string, so the byte at source.end must be a NUL.
bool read_one_line(ByteSource& source, std::string& scratch, std::string_view& line) {
  char* pos = source.pos;
  char* const end = source.end;
  // Data that ends in a line feed gives no extra empty line: "a\n" yields "a" and then false.
  if (pos == end) return false;

  // Most lines hold no comment and no backslash: they are used where they
  // stand.
  char* plain = pos;
  while (plain < end && !line_special[static_cast<unsigned char>(*plain)]) plain++;
  // The line is returned without copying. Its line feed is replaced by a NUL below, which ends the
  // string in place.
  if (plain == end || *plain == '\n') {
    line = std::string_view(pos, static_cast<size_t>(plain - pos));
    if (plain < end) {
      *plain++ = '\0';
      if (plain < end && *plain == '\r') plain++;  // part of the line end
    }
    source.pos = plain;
    return true;
  }

  // The scan starts again from the beginning of the line, since nothing has been copied yet.
  scratch.clear();
  bool in_comment = false;
  while (pos < end) {
    if (in_comment) {
      // A comment runs to the line feed; nothing in it escapes anything.
      char* feed = static_cast<char*>(memchr(pos, '\n', static_cast<size_t>(end - pos)));
      // The line feed is left unread, so the next round ends the line. A comment thus removes the
      // text after '#' but never joins two lines.
      pos = feed ? feed : end;
      in_comment = false;
      continue;
    }
    const char* run = pos;
    while (pos < end && !line_special[static_cast<unsigned char>(*pos)]) pos++;
    scratch.append(run, static_cast<size_t>(pos - run));
    if (pos == end) break;

    const char c = *pos++;
    if (c == '\n') {
      // The line ends; a carriage return right after belongs to its end.
      if (pos < end && *pos == '\r') pos++;
      break;
    }
    if (c == '#') {
      in_comment = true;
      continue;
    }
    // A backslash escapes the next byte.
    if (pos == end) {
      // A backslash as the very last byte has nothing to escape and is kept.
      scratch += '\\';
      break;
    }
    const char escaped = *pos++;
    if (escaped == '#') {
      scratch += '#';
    } else if (escaped == '\n' || escaped == '\r') {
      // A continued line; CR LF and LF CR count as one line end.
      const char pair = escaped == '\n' ? '\r' : '\n';
      // Nothing is put in place of the line end: "a", backslash, line feed, "b" gives "ab".
      if (pos < end && *pos == pair) pos++;
    } else {
      // Other escapes pass through with their backslash, for the value parsers to see. Taking both
      // bytes at once also means that two backslashes before a '#' do not escape it, so a comment
      // starts there.
      scratch += '\\';
      scratch += escaped;
    }
  }
  source.pos = pos;
  line = scratch;
  return true;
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

// Splits a line into keyword, separator and value. The ignore flags drop a known field before its
// value is parsed, so mistakes inside it go unreported.
void parse_line(Package& package, const char* untrimmed, const char* path, int ignore_requires,
                int ignore_private_libs, int ignore_requires_private) {
  if (want_debug_spew) debug_spew("  line>%s\n", untrimmed);
  const std::string_view line = trim_view(untrimmed);
  if (line.empty()) return;

  size_t pos = 0;
  while (pos < line.size() && is_keyword_char(line[pos])) pos++;
  const std::string_view keyword = line.substr(0, pos);
  while (pos < line.size() && is_blank(line[pos])) pos++;
  // A line holding only a keyword has no separator and is ignored.
  if (pos == line.size()) return;

  // Whatever byte follows the keyword is taken, and a line with neither ':' nor '=' here is
  // dropped. "foo-bar=1" gives the keyword foo and the separator '-', so it defines nothing.
  const char separator = line[pos++];
  while (pos < line.size() && is_blank(line[pos])) pos++;
  const std::string_view value = line.substr(pos);

  // Keywords are matched with exact case. A Libs.private line that is to be ignored falls through
  // to the unknown-keyword trace, with no other effect.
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
    } else if (want_debug_spew) {
      const std::string shown(keyword);
      debug_spew("Unknown keyword '%s' in '%s'\n", shown.c_str(), path);
    }
  } else if (separator == '=') {
    define_package_variable(package, keyword, value, path);
  }
}

namespace {

// Reads the whole stream; false (with errno set) when reading fails.
bool read_all(FILE* stream, std::string& content) {
  char buffer[16384];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, stream)) > 0) content.append(buffer, n);
  // fread returns 0 both at the end and on an error; only ferror tells the two apart.
  return !ferror(stream);
}

}  // namespace

std::unique_ptr<Package> parse_package_file(const char* path, int ignore_requires,
                                            int ignore_private_libs, int ignore_requires_private) {
  std::unique_ptr<FILE, FileCloser> stream(fopen(path, "r"));
  if (!stream) {
    verbose_error("Failed to open '%s': %s\n", path, strerror(errno));
    return nullptr;
  }
  debug_spew("Parsing package file '%s'\n", path);

  // A read error is not the end of the file: what was read may be partial,
  // so nothing of it is used. Files are read one at a time, so the buffer is
  // kept from one file to the next.
  static std::string content;
  // Clearing removes the previous file's bytes, which read_all would otherwise append to.
  content.clear();
  if (!read_all(stream.get(), content)) {
    verbose_error("Failed to read '%s': %s\n", path, strerror(errno));
    return nullptr;
  }
  stream.reset();
  return parse_package_bytes(content, path, ignore_requires, ignore_private_libs,
                             ignore_requires_private);
}

// Overwrites line feeds in content with NULs, so the caller cannot use it as the original text
// afterwards. It must not be resized during the loop, because source and line point into it.
std::unique_ptr<Package> parse_package_bytes(std::string& content, const char* path,
                                             int ignore_requires, int ignore_private_libs,
                                             int ignore_requires_private) {
  auto package = std::make_unique<Package>();
  gchar* dir = g_path_get_dirname(path);
  package->file_dir = dir;
  g_free(dir);

  static std::string scratch;
  // The end pointer lands on the string's own terminator, which closes a last line that has no
  // line feed.
  ByteSource source{content.data(), content.data() + content.size()};
  std::string_view line;
  while (read_one_line(source, scratch, line))
    parse_line(*package, line.data(), path, ignore_requires, ignore_private_libs,
               ignore_requires_private);
  // An empty file only brings a message; a package without fields is still returned. A file
  // holding nothing but comments is not reported.
  if (content.empty()) verbose_error("Package file '%s' appears to be empty\n", path);
  return package;
}
