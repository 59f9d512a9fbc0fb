#include "reader/file_reader.h"

#include <cerrno>
#include <cstring>

#include "base/char_class.h"
#include "reader/flag_fields.h"
#include "reader/module_list.h"
#include "reader/value.h"
#include "engine/engine.h"
#include "base/io.h"

namespace lodex::impl {

namespace {

// The bytes that end a run of plain text in a line.
struct LineSpecial {
  bool bytes[256] = {};
  constexpr LineSpecial() {
    bytes[static_cast<unsigned char>('\n')] = true;
    bytes[static_cast<unsigned char>('#')] = true;
    bytes[static_cast<unsigned char>('\\')] = true;
  }
  constexpr bool operator[](unsigned char c) const { return bytes[c]; }
};
constexpr LineSpecial kLineSpecial;

bool is_keyword_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.'; }

void set_simple_field(uint32_t& field, const char* keyword, ReadContext& file, std::string_view value) {
  if (field != PackageBuilder::none) {
    file.engine.diagnostics.verbose_error("%s field occurs twice in '%s'\n", keyword, file.path);
    end_run(1);
  }
  trim_and_sub_into(file.buffers.value, file, value);
  field = file.package().add_text(file.buffers.value);
}

void define_package_variable(ReadContext& file, std::string_view name, std::string_view value) {
  PackageBuilder& package = file.package();
  Diagnostics& diagnostics = file.engine.diagnostics;
  if (package.has_variable(name)) {
    const std::string shown(name);
    diagnostics.verbose_error("Duplicate definition of variable '%s' in '%s'\n", shown.c_str(),
                              file.path);
    end_run(1);
  }
  std::string& substituted = file.buffers.value;
  trim_and_sub_into(substituted, file, value);
  if (diagnostics.want_debug_spew) {
    const std::string shown(name);
    diagnostics.debug_spew(" Variable declaration, '%s' has value '%s'\n", shown.c_str(),
                           substituted.c_str());
  }
  package.add_variable(name, substituted);
}

// Whether a failure to open or read a package file is the system's, which
// ends the run, rather than a file that cannot be a package file here.
bool is_system_failure(int error) { return !is_absence(error) && error != EISDIR; }

}  // namespace

const char* ReadContext::variable(std::string_view name) const {
  if (const char* global = engine.globals.lookup(name)) return global;
  if (const char* own = package().own_variable(name)) return own;
  if (name == "lxfiledir") return package().c_str(package().file_dir);
  return nullptr;
}

std::string_view path_get_dirname(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  size_t base = slash;
  while (base > 0 && path[base] == '/') base--;
  return path.substr(0, base + 1);
}

bool read_one_line(ByteSource& source, std::string& scratch, std::string_view& line) {
  char* pos = source.pos;
  char* const end = source.end;
  if (pos == end) return false;

  // Most lines hold no comment and no backslash: they are used where they
  // stand.
  char* feed = static_cast<char*>(memchr(pos, '\n', static_cast<size_t>(end - pos)));
  char* plain = feed ? feed : end;
  const size_t length = static_cast<size_t>(plain - pos);
  if (memchr(pos, '#', length) != nullptr || memchr(pos, '\\', length) != nullptr) {
    plain = pos;
    while (plain < end && !kLineSpecial[static_cast<unsigned char>(*plain)]) plain++;
  }
  if (plain == end || *plain == '\n') {
    line = std::string_view(pos, static_cast<size_t>(plain - pos));
    if (plain < end) {
      *plain++ = '\0';
      if (plain < end && *plain == '\r') plain++;  // part of the line end
    }
    source.pos = plain;
    return true;
  }

  scratch.clear();
  bool in_comment = false;
  while (pos < end) {
    if (in_comment) {
      // A comment runs to the line feed; nothing in it escapes anything.
      char* feed = static_cast<char*>(memchr(pos, '\n', static_cast<size_t>(end - pos)));
      pos = feed ? feed : end;
      in_comment = false;
      continue;
    }
    const char* run = pos;
    while (pos < end && !kLineSpecial[static_cast<unsigned char>(*pos)]) pos++;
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
      scratch += '\\';
      break;
    }
    const char escaped = *pos++;
    if (escaped == '#') {
      scratch += '#';
    } else if (escaped == '\n' || escaped == '\r') {
      // A continued line; CR LF and LF CR count as one line end.
      const char pair = escaped == '\n' ? '\r' : '\n';
      if (pos < end && *pos == pair) pos++;
    } else {
      scratch += '\\';
      scratch += escaped;
    }
  }
  source.pos = pos;
  line = scratch;
  return true;
}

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

void parse_line(ReadContext& file, const char* untrimmed) {
  Diagnostics& diagnostics = file.engine.diagnostics;
  if (diagnostics.want_debug_spew) diagnostics.debug_spew("  line>%s\n", untrimmed);
  const std::string_view line = trim_view(untrimmed);
  if (line.empty()) return;

  size_t pos = 0;
  while (pos < line.size() && is_keyword_char(line[pos])) pos++;
  const std::string_view keyword = line.substr(0, pos);
  while (pos < line.size() && is_blank(line[pos])) pos++;
  if (pos == line.size()) return;

  const char separator = line[pos++];
  while (pos < line.size() && is_blank(line[pos])) pos++;
  const std::string_view value = line.substr(pos);
  const ReaderSwitches& switches = file.switches;

  if (separator == ':') {
    if (keyword == "Name") {
      parse_name(file, value);
    } else if (keyword == "Description") {
      parse_description(file, value);
    } else if (keyword == "Version") {
      parse_version(file, value);
    } else if (keyword == "Requires.private") {
      if (!switches.ignore_requires_private) parse_requires_private(file, value);
    } else if (keyword == "Requires") {
      if (!switches.ignore_requires) parse_requires(file, value);
    } else if (keyword == "Libs.private" && !switches.ignore_private_libs) {
      parse_libs_private(file, value);
    } else if (keyword == "Libs") {
      parse_libs(file, value);
    } else if (keyword == "Cflags" || keyword == "CFlags") {
      parse_cflags(file, value);
    } else if (keyword == "Conflicts") {
      parse_conflicts(file, value);
    } else if (keyword == "URL") {
      parse_url(file, value);
    } else if (diagnostics.want_debug_spew) {
      const std::string shown(keyword);
      diagnostics.debug_spew("Unknown keyword '%s' in '%s'\n", shown.c_str(), file.path);
    }
  } else if (separator == '=') {
    define_package_variable(file, keyword, value);
  }
}

PackageFilePtr parse_package_file(Engine& engine, const char* path, ReaderSwitches switches,
                                  bool may_block, FileStamp* stamp) {
  Diagnostics& diagnostics = engine.diagnostics;
  const int fd = open_for_reading(engine.io, path, may_block);
  if (fd < 0) {
    const int error = errno;
    if (is_system_failure(error)) {
      diagnostics.error("Failed to open '%s': %s\n", path, error_text(error).c_str());
      end_run(1);
    }
    diagnostics.verbose_error("Failed to open '%s': %s\n", path, error_text(error).c_str());
    return nullptr;
  }
  diagnostics.debug_spew("Parsing package file '%s'\n", path);

  // A read error is not the end of the file: what was read may be partial,
  // so nothing of it is used.
  std::string& content = engine.reader.content;
  content.clear();
  bool read;
  int error;
  {
    // Closed however reading ends; nothing was written, so a failed close
    // loses nothing.
    struct Closer {
      const Io& io;
      int fd;
      ~Closer() { close_fd(io, fd); }
    } closer{engine.io, fd};
    struct stat info;
    const bool known = stamp && engine.io.fstat(fd, &info) == 0;
    if (stamp) *stamp = known ? FileStamp::of(info) : FileStamp::failed(errno);
    read = read_to_end(engine.io, fd, content, known ? &info : nullptr);
    error = errno;
  }
  if (!read) {
    if (is_system_failure(error)) {
      diagnostics.error("Failed to read '%s': %s\n", path, error_text(error).c_str());
      end_run(1);
    }
    diagnostics.verbose_error("Failed to read '%s': %s\n", path, error_text(error).c_str());
    return nullptr;
  }
  return parse_package_bytes(engine, content, path, switches);
}

PackageFilePtr parse_package_bytes(Engine& engine, std::string& content, const char* path,
                                   ReaderSwitches switches) {
  ReaderBuffers& buffers = engine.reader;
  buffers.package.reset(path_get_dirname(path));
  ReadContext file{engine, buffers, path, switches};
  ByteSource source{content.data(), content.data() + content.size()};
  std::string_view line;
  while (read_one_line(source, buffers.line, line)) parse_line(file, line.data());
  if (content.empty())
    engine.diagnostics.verbose_error("Package file '%s' appears to be empty\n", path);
  return buffers.package.freeze(switches.keep);
}

}  // namespace lodex::impl
