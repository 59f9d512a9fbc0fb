#include "reader/file_reader.h"

#include <algorithm>
#include <cerrno>

#include "base/path.h"
#include "reader/keywords.h"
#include "reader/line_reader.h"
#include "reader/read_context.h"

namespace lodex::impl {

namespace {

// Whether a failure to open or read a package file is the system's, which
// ends the run, rather than a file that cannot be a package file here.
bool is_system_failure(int error) { return !is_absence(error) && error != EISDIR; }

// The record of the bytes at text, which a zero byte follows and which
// serve as the reader's working space.
PackageFilePtr parse_text(Reader& reader, char* text, size_t size, const char* path, ReaderSwitches switches,
                          Arena* arena) {
  // The record's texts lie at 32-bit offsets: a file, and what
  // substitution adds to it (kExpansionLimit), must leave them room.
  if (size > kMaxPackageFileBytes) {
    reader.diagnostics.verbose_error("Package file '%s' is too large: lodex reads at most %zu bytes of one\n", path,
                                     kMaxPackageFileBytes);
    end_run(1);
  }
  ReaderBuffers& buffers = reader.buffers;
  buffers.package.reset(path_get_dirname(path), switches.keep);
  ReadContext file{reader, path, switches};
  ByteSource source{text, text + size};
  std::string_view line;
  uint32_t number = 1;
  for (;;) {
    const char* const start = source.pos;
    if (!read_one_line(source, buffers.line, line)) break;
    file.line = number;
    parse_line(file, text_of_line(source, line));
    // A plain line is one physical line; a rewritten one (continued, or
    // with a comment) left its line ends in place.
    number += source.rewritten ? static_cast<uint32_t>(std::count(start, const_cast<const char*>(source.pos), '\n')) : 1;
  }
  if (size == 0) reader.diagnostics.verbose_error("Package file '%s' appears to be empty\n", path);
  return arena ? buffers.package.freeze(*arena) : buffers.package.freeze();
}

}  // namespace

PackageFilePtr parse_package_file(Reader& reader, const char* path, ReaderSwitches switches, bool may_block,
                                  FileStamp* stamp, Arena* arena, const NameInDir* in_dir) {
  Diagnostics& diagnostics = reader.diagnostics;
  const int fd = open_for_reading(reader.io, path, may_block, in_dir);
  if (fd < 0) {
    const int error = errno;
    // Nothing there is what the open saw: a stat of the path later may find
    // a file (a link to a directory switched to another meanwhile). A file
    // there that could not be opened (one that may not be read) is stamped
    // as the entry of the directory held open, when that is a regular
    // file: a change to it shows in its own stamp or its directory's.
    // Otherwise what the open saw has no stamp.
    struct stat entry;
    if (stamp && (error == ENOENT || error == ENOTDIR))
      *stamp = FileStamp::failed(error);
    else if (stamp && in_dir && lstat_in_dir(reader.io, *in_dir, &entry) == 0 && S_ISREG(entry.st_mode))
      *stamp = FileStamp::of(entry);
    if (is_system_failure(error)) {
      diagnostics.system_error("Failed to open '%s': %s\n", path, error_text(error).c_str());
      end_run(1);
    }
    diagnostics.verbose_error("Failed to open '%s': %s\n", path, error_text(error).c_str());
    return nullptr;
  }
  diagnostics.debug_spew("Parsing package file '%s'\n", path);

  // A read error is not the end of the file: what was read may be partial,
  // so nothing of it is used.
  std::string& content = reader.buffers.content;
  size_t length = 0;
  bool read;
  int error;
  {
    // Closed however reading ends; nothing was written, so a failed close
    // loses nothing.
    struct Closer {
      const Io& io;
      int fd;
      ~Closer() { close_fd(io, fd); }
    } closer{reader.io, fd};
    // A file the caller found in a directory is a regular one: its size
    // need not be asked, unless its stamp is. The stamp is the open
    // file's, so that it tells the bytes read: the entry the caller looked
    // at may have been replaced since.
    struct stat info;
    const bool known = stamp && reader.io.fstat(fd, &info) == 0;
    if (stamp) *stamp = known ? FileStamp::of(info) : FileStamp::failed(errno);
    if (in_dir && !stamp) {
      read = read_regular_to_end(reader.io, fd, content, length);
    } else {
      content.clear();
      read = read_to_end(reader.io, fd, content, known ? &info : nullptr);
      length = content.size();
    }
    error = errno;
  }
  if (!read) {
    if (is_system_failure(error)) {
      diagnostics.system_error("Failed to read '%s': %s\n", path, error_text(error).c_str());
      end_run(1);
    }
    diagnostics.verbose_error("Failed to read '%s': %s\n", path, error_text(error).c_str());
    return nullptr;
  }
  // The bytes read are followed by a zero byte, as the reader wants them.
  if (content.size() == length) content.push_back('\0');
  content[length] = '\0';
  return parse_text(reader, &content[0], length, path, switches, arena);
}

PackageFilePtr parse_package_bytes(Reader& reader, std::string& content, const char* path,
                                   ReaderSwitches switches, Arena* arena) {
  return parse_text(reader, &content[0], content.size(), path, switches, arena);
}

}  // namespace lodex::impl
