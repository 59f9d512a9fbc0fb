// Reading one package file into a record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reader/module_list.h"
#include "reader/package_builder.h"
#include "base/file_stamp.h"
#include "engine/pkg.h"

namespace lodex::impl {

class Engine;

// The reader's buffers, kept from one file to the next.
struct ReaderBuffers {
  std::string content;  // the bytes of the file
  std::string line;     // a logical line that had to be rewritten
  std::string value;    // a value after substitution
  std::vector<std::string_view> words;
  std::vector<std::string> word_storage;
  std::vector<ModuleItem> items;
  PackageBuilder package;
};

// What of a package file a record keeps besides what verification needs
// (its name, version, URL, whether it has a description, its requirements
// and conflicts): the parts a run's outputs may show. Every line is still
// read and checked as a whole record's would be.
constexpr uint8_t KEEP_CFLAGS = 1;
constexpr uint8_t KEEP_LIBS = 2;
constexpr uint8_t KEEP_VARIABLES = 4;
constexpr uint8_t KEEP_DESCRIPTION = 8;
constexpr uint8_t KEEP_ALL = 15;

// The loading switches a file is read with: true means the lines of that
// kind are not read.
struct ReaderSwitches {
  bool ignore_requires = false;
  bool ignore_private_libs = true;
  bool ignore_requires_private = true;
  uint8_t keep = KEEP_ALL;
};

// One package file being read.
struct ReadContext {
  Engine& engine;
  ReaderBuffers& buffers;
  const char* path;  // as the file was opened; every message names it so
  ReaderSwitches switches;

  PackageBuilder& package() const { return buffers.package; }
  // What ${name} stands for: a global variable, else the file's own, else
  // the built-in "lxfiledir". Null when none is defined.
  const char* variable(std::string_view name) const;
};

// The bytes of a package file, read from the front. The bytes are the
// reader's own, and *end is a zero byte.
struct ByteSource {
  char* pos;
  char* end;
};

// Reads one logical line: comments removed, escaped line ends joined. The
// line is followed by a zero byte; it lies in the source when it needs no
// rewriting (its line end is overwritten), otherwise in scratch. Returns
// false when no byte was left.
bool read_one_line(ByteSource& source, std::string& scratch, std::string_view& line);

// Classifies one logical line and stores what it defines. The line is a
// zero-terminated text: anything after a NUL byte is not part of it.
void parse_line(ReadContext& file, const char* untrimmed);

// The four simple fields; each refuses a second line.
void parse_name(ReadContext& file, std::string_view value);
void parse_description(ReadContext& file, std::string_view value);
void parse_version(ReadContext& file, std::string_view value);
void parse_url(ReadContext& file, std::string_view value);

// Reads the file at path into a new record, or returns none (after saying
// why) when the file cannot be opened or read; a failure of the system
// itself ends the run. Errors in the contents end the run. A FIFO blocks
// only when may_block is set. With stamp, also gives what fstat said of the
// file before it was read.
PackageFilePtr parse_package_file(Engine& engine, const char* path, ReaderSwitches switches,
                                  bool may_block = true, FileStamp* stamp = nullptr);

// The same for bytes already read from the file at path. The bytes serve as
// the reader's working space and are changed.
PackageFilePtr parse_package_bytes(Engine& engine, std::string& content, const char* path,
                                   ReaderSwitches switches);

// The directory part of a path, as g_path_get_dirname gives it: the path
// before its last '/', less the slashes right before that one ("/" in the
// root directory), or "." without a '/'.
std::string_view path_get_dirname(std::string_view path);

}  // namespace lodex::impl
