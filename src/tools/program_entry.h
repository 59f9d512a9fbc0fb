// How the lodex program's front end hands a run to the program proper, the
// module it loads when it cannot answer from the answer cache itself. Both
// are of one build: this is no interface of the library.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

struct lodex_program_cache {
  // The cache directory, opened and checked; -1 when the run keeps no
  // record (no directory, one that may not be used, a standard descriptor
  // closed when the program started).
  int dir_fd;
  // The run's key, and the name of its record in the directory.
  const char* key;
  size_t key_length;
  const char* record_name;
  uint64_t max_bytes;
  // The module's own file: every record rests on it.
  const char* module_path;
  // LODEX_CACHE_DIR as given, and why it is not used (null when it is).
  const char* dir_path;
  const char* refusal;
};

// Runs the program with the arguments; returns its exit status. cache may
// be null.
typedef int (*lodex_program_main_fn)(int argc, char** argv, const struct lodex_program_cache* cache);
}

#define LODEX_PROGRAM_ENTRY "lodex_program_main"
