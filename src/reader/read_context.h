// One package file being read: the handlers of its lines get this.
#pragma once

#include <string_view>

#include "reader/reader.h"
#include "reader/reader_switches.h"
#include "reader/value.h"
#include "reader/variable_scope.h"

namespace lodex::impl {

struct ReadContext {
  Reader& reader;
  const char* path;  // as the file was opened; every message names it so
  ReaderSwitches switches;
  // What substitution may still insert into the file's values.
  mutable size_t expansion_left = kExpansionLimit;
  // The physical line (from 1) the logical line being read starts on.
  uint32_t line = 0;

  Diagnostics& diagnostics() const { return reader.diagnostics; }
  ReaderBuffers& buffers() const { return reader.buffers; }
  PackageBuilder& package() const { return reader.buffers.package; }
  // What ${name} stands for in the file being read (see variable_scope.h).
  std::string_view variable(std::string_view name) const {
    const PackageBuilder& builder = package();
    return variable_in_scope(
        reader.globals, [&builder](std::string_view own) { return builder.own_variable(own); },
        builder.file_dir_text(), name);
  }
  // A field given twice ends the run.
  [[noreturn]] void refuse_second_line(const char* keyword) const {
    diagnostics().verbose_error("%s field occurs twice in '%s'\n", keyword, path);
    end_run(1);
  }
};

}  // namespace lodex::impl
