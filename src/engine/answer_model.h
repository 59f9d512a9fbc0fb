// An answer as data: the packages of a question's closure, the requirement
// edges between them, the typed flags in the order lodex prints them (with
// the library file each -l names), and what the answer depended on. It owns
// copies of everything, so it outlives the run that made it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/flags.h"
#include "engine/package.h"
#include "reader/version_requirement.h"

namespace lodex::impl {

class Engine;

struct AnswerModel {
  struct PackageEntry {
    std::string key;
    std::optional<std::string> name, version, description, url;  // none when the file has no such line
    std::optional<std::string> file;  // the package file; none for the virtual package
    bool uninstalled = false;
    bool requested = false;  // asked for by the question
    std::vector<std::pair<std::string, std::string>> variables;  // in file order
  };
  // A requirement: of a package (Requires or Requires.private), or of the
  // question itself (from is none).
  struct Requirement {
    std::optional<std::string> from;
    std::string to;    // the key of the package that meets it
    std::string name;  // as written
    bool is_private = false;
    Comparison comparison = Comparison::any;
    std::optional<std::string> version;
  };
  struct Conflict {
    std::string from;
    std::string name;
    Comparison comparison = Comparison::any;
    std::optional<std::string> version;
  };
  struct FlagItem {
    uint8_t kind = 0;                // one flag type bit
    std::string text;                // as lodex prints it (escaped for a shell)
    std::vector<std::string> words;  // the argv words it stands for, unescaped (two for -framework NAME)
    std::string package;             // the key of the package it came from
    std::optional<std::string> file;  // for a library: the file the linker would pick, if any
  };
  struct InputFile {
    std::string path;
    int64_t size = 0;
    int64_t mtime_ns = 0;
    bool exists = true;
  };
  struct InputDirectory {
    enum class Role { search, library };
    std::string path;
    Role role = Role::search;
    bool exists = false;  // could be opened (search directories) or stat'ed (library directories)
    bool listed = false;  // its entries were read whole: any of them may matter
    std::vector<std::string> probes;  // the entry names looked for, found or not
  };
  struct InputVariable {
    std::string name;
    std::optional<std::string> value;  // none when it is not set
  };

  std::vector<PackageEntry> packages;  // the requested ones first, then the walk's order
  std::vector<Requirement> requires;
  std::vector<Conflict> conflicts;
  std::vector<FlagItem> flags;
  std::vector<InputFile> input_files;
  std::vector<InputDirectory> input_directories;
  std::vector<InputVariable> input_variables;
};

// A requested item of the question: as asked, and the package that met it.
struct QuestionItem {
  std::string name;
  Comparison comparison = Comparison::any;
  std::optional<std::string> version;
  const Package* package = nullptr;
};

// The model of a run that answered the question's items (all of them met)
// with these flags, as packages_get_flags handed them out; the library
// files of -l flags are looked for now (static: archives only). The inputs
// are those of the package set's input log (none unless it recorded).
AnswerModel make_answer_model(Engine& engine, const std::vector<QuestionItem>& question,
                              const std::vector<FlagOf>& flags, bool static_libs);

// The package files and search directories the run's package set has
// consulted so far (for a run that failed, what its failure depended on).
void add_search_inputs(const Engine& engine, AnswerModel& model);

// The argv words of a stored flag as printed with this sysroot (none: no
// sysroot): the escapes undone, and an unescaped blank between two words.
std::vector<std::string> flag_words(const Flag& flag, const std::optional<std::string>& sysroot);

}  // namespace lodex::impl
