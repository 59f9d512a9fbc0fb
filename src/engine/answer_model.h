// An answer as data: the packages of a question's closure, the requirement
// edges between them, the typed flags in the order lodex prints them (with
// the library file each -l names), and what the answer depended on. It owns
// copies of everything (its texts in an arena of its own), so it outlives
// the run that made it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/arena.h"
#include "base/span.h"
#include "engine/failure.h"
#include "engine/flags.h"
#include "engine/input_log.h"
#include "engine/package.h"
#include "reader/version_requirement.h"

namespace lodex::impl {

class Engine;

struct AnswerModel {
  // A zero-terminated text of the model; null: none (a file without that
  // line, a requirement without a constraint).
  using Text = const char*;

  struct PackageEntry {
    Text key = nullptr;
    Text name = nullptr, version = nullptr, description = nullptr, url = nullptr;
    Text file = nullptr;  // the package file; none for the virtual package
    bool uninstalled = false;
    bool requested = false;  // asked for by the question
    // In file order, in the model's arena; each value as the answer used it
    // (a global variable, --define-variable's among them, in place of the
    // file's own).
    Span<const std::pair<Text, Text>> variables;
    // The licence and origin lines (License, License.file, Copyright,
    // Source, Supplier), expanded; none without the line.
    Text license = nullptr, license_file = nullptr, copyright = nullptr, source = nullptr, supplier = nullptr;
  };
  // A requirement: of a package (Requires or Requires.private), or of the
  // question itself (from is none).
  struct Requirement {
    Text from = nullptr;
    Text to = nullptr;    // the key of the package that meets it
    Text name = nullptr;  // as written
    bool is_private = false;
    Comparison comparison = Comparison::any;
    Text version = nullptr;
  };
  struct Conflict {
    Text from = nullptr;
    Text name = nullptr;
    Comparison comparison = Comparison::any;
    Text version = nullptr;
  };
  struct FlagItem {
    uint8_t kind = 0;          // one flag type bit
    Text text = nullptr;       // as lodex prints it (escaped for a shell)
    // The argv words it stands for, unescaped: one, or two for an option
    // that takes the next word as its argument (separate_arguments.h).
    Span<const Text> words;
    Text package = nullptr;    // the key of the package it came from
    Text file = nullptr;       // for a library: the file the linker would pick, if any
    // The file was found in a directory the linker searches of itself (or
    // a system library directory), none of the answer's -L directories.
    bool file_in_system_dir = false;
  };
  // A package file as it was read (what fstat said of the descriptor the
  // bytes came from); a link's target and a profile as stat said of them.
  struct InputFile {
    Text path = nullptr;
    int64_t size = 0;
    int64_t mtime_ns = 0;
    bool exists = true;
    uint64_t dev = 0, ino = 0;
    int64_t ctime_ns = 0;
  };
  struct InputDirectory {
    enum class Role { search, library };
    Text path = nullptr;
    Role role = Role::search;
    bool exists = false;  // could be opened (search directories) or stat'ed (library directories)
    bool listed = false;  // its entries were read whole: any of them may matter
    std::vector<Text> probes;  // the entry names looked for, found or not
    std::vector<InputLog::Found> found;  // what each of them was
    int search_index = -1;   // of a search directory: its place in the search path, from 0
    Text source = nullptr;   // of a search directory: where the search path has it from
  };
  // A directory of the run's search path, and where the path has it from.
  struct SearchDirectory {
    Text path = nullptr;
    Text source = nullptr;
  };
  struct InputVariable {
    Text name = nullptr;
    Text value = nullptr;  // none when it is not set
  };

  std::vector<PackageEntry> packages;  // the requested ones first, then the walk's order
  std::vector<Requirement> requires;
  std::vector<Conflict> conflicts;
  std::vector<FlagItem> flags;
  std::vector<InputFile> input_files;
  std::vector<InputDirectory> input_directories;
  std::vector<InputVariable> input_variables;
  std::vector<SearchDirectory> search_path;  // in order
  // The run's global variables, in the order they were defined (the
  // built-in ones, a target's Define lines, the caller's).
  std::vector<std::pair<Text, Text>> globals;
  // The target the run answered for, and the profile file it used (none:
  // the profile derived for a Debian triplet); none without a target.
  Text target = nullptr;
  Text target_profile = nullptr;
  // Why the question failed, when it did.
  Failure failure;

  // A copy of the text in the model's arena (none stays none).
  Text keep(std::string_view text);
  Text keep(const std::string& text) { return keep(std::string_view(text)); }
  Text keep(const char* text) { return text ? keep(std::string_view(text)) : nullptr; }
  Text keep(const std::optional<std::string>& text) { return text ? keep(std::string_view(*text)) : nullptr; }
  // Room for count items in the model's arena (a list that is made once at
  // its size: one allocation among many, not one of its own).
  template <typename T>
  T* make_array(size_t count) {
    return texts_->make_array<T>(count);
  }

 private:
  std::unique_ptr<Arena> texts_ = std::make_unique<Arena>();
};

// A requested item of the question: as asked, and the package that met it.
struct QuestionItem {
  std::string name;
  Comparison comparison = Comparison::any;
  std::optional<std::string> version;
  const Package* package = nullptr;
};

// The model of a run that answered the question's items (all of them met)
// with these flags, as packages_get_flags handed them out; an option that
// takes a separate argument becomes one item with the flag after it. The
// library files of -l flags are looked for now (static: archives only), in
// the -L directories, the system library directories that are not among
// linker_dirs, then linker_dirs (the linker's own, linker_dirs.h): all
// under the sysroot, if any. The inputs are those of the package set's
// input log (none unless it recorded), their paths in plain form
// (lexical_path.h), each once.
AnswerModel make_answer_model(Engine& engine, const std::vector<QuestionItem>& question,
                              const std::vector<FlagOf>& flags, bool static_libs,
                              const std::vector<std::string>& linker_dirs);

// The package files and search directories the run's package set has
// consulted so far (for a run that failed, what its failure depended on).
void add_search_inputs(const Engine& engine, AnswerModel& model);

// The argv words of a stored flag as printed with this sysroot (none: no
// sysroot): the escapes undone, and an unescaped blank between two words.
std::vector<std::string> flag_words(const Flag& flag, const std::optional<std::string>& sysroot);

}  // namespace lodex::impl
