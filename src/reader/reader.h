// What reading package files needs from the run that reads them: where it
// reports, the global variables values may name, the file-system calls, and
// buffers kept from one file to the next.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "base/io.h"
#include "reader/global_variables.h"
#include "reader/module_list.h"
#include "reader/package_builder.h"

namespace lodex::impl {

struct ReaderBuffers {
  std::string content;  // the bytes of the file
  std::string line;     // a logical line that had to be rewritten
  TextBuffer value;     // a value after substitution
  std::vector<std::string_view> words;
  std::vector<std::string> word_storage;
  std::vector<ModuleItem> items;
  PackageBuilder package;
};

struct Reader {
  Reader(Diagnostics& diagnostics_, const GlobalVariables& globals_, const Io& io_)
      : diagnostics(diagnostics_), globals(globals_), io(io_) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  Diagnostics& diagnostics;
  const GlobalVariables& globals;
  const Io& io;
  ReaderBuffers buffers;
};

}  // namespace lodex::impl
