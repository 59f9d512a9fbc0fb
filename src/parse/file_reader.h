// Reading one package file into a Package.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "pkg/pkg.h"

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
void parse_line(Package& package, const char* untrimmed, const char* path, int ignore_requires,
                int ignore_private_libs, int ignore_requires_private);

// The four simple fields; each refuses a second line.
void parse_name(Package& package, std::string_view value, const char* path);
void parse_description(Package& package, std::string_view value, const char* path);
void parse_version(Package& package, std::string_view value, const char* path);
void parse_url(Package& package, std::string_view value, const char* path);

// Reads the file at path into a new package, or returns none (after saying
// why) when the file cannot be opened or read. Errors in its contents end the
// run.
std::unique_ptr<Package> parse_package_file(const char* path, int ignore_requires,
                                            int ignore_private_libs, int ignore_requires_private);

// The same for bytes already read from the file at path. The bytes serve as
// the reader's working space and are changed.
std::unique_ptr<Package> parse_package_bytes(std::string& content, const char* path,
                                             int ignore_requires, int ignore_private_libs,
                                             int ignore_requires_private);
