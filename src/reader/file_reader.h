// Reading one package file into a record.
#pragma once

#include <string>
#include <string_view>

#include "base/arena.h"
#include "base/file_stamp.h"
#include "reader/package_file.h"
#include "reader/reader.h"
#include "reader/reader_switches.h"

namespace lodex::impl {

// The largest package file read: its record's texts, at most about twice
// its size, stay within 32-bit offsets.
inline constexpr size_t kMaxPackageFileBytes = size_t(1) << 30;

// Reads the file at path into a new record, or returns none (after saying
// why) when the file cannot be opened or read; a failure of the system
// itself ends the run. Errors in the contents end the run. A FIFO blocks
// only when may_block is set. With stamp, also gives what fstat said of the
// file before it was read (the open's error when nothing was there to open;
// for a file there that could not be opened, what lstat says of the entry
// in in_dir when that is a regular file, else nothing: the stamp is left
// as it was). With arena, the record lies there (and goes with it) instead
// of in a block of its own. With in_dir, the file is opened
// as that name of a directory the caller holds open, where it found a
// regular file (path still names it in messages and gives the record its
// directory).
PackageFilePtr parse_package_file(Reader& reader, const char* path, ReaderSwitches switches,
                                  bool may_block = true, FileStamp* stamp = nullptr, Arena* arena = nullptr,
                                  const NameInDir* in_dir = nullptr);

// The same for bytes already read from the file at path. The bytes serve as
// the reader's working space and are changed.
PackageFilePtr parse_package_bytes(Reader& reader, std::string& content, const char* path,
                                   ReaderSwitches switches, Arena* arena = nullptr);

}  // namespace lodex::impl
