// Why an answer is what it is: for one module asked, the facts that explain
// lodex's answer — where the search path looked and what it found, the
// file chosen and those it shadows, the chain of requirements down to the
// first failure with the lines where they are written, a conflict, and the
// names near one that is not found. Taken from the run that answered (its
// answer as data); the files are looked at again only for what the run did
// not need (versions of shadowed files, line numbers, names nearby), with
// the run's own global variables.
#pragma once

#include <lodex/lodex.hpp>

#include <optional>
#include <string>
#include <vector>

#include "api/model_access.h"
#include "base/io.h"

namespace lodex::inspect {

// One name looked for in one search directory.
struct EntryFact {
  std::string name;  // NAME.lx or NAME-uninstalled.lx
  std::string path;
  lodex::impl::InputLog::Found found = lodex::impl::InputLog::Found::nothing;
  std::optional<std::string> version;  // of a package file that could be read
  bool readable = false;               // a file whose bytes could be read
  bool refused = false;                // one the reader refuses
  std::string problem;                 // then why (the reader's message)
  int line = 0;                        // and the line it refuses; 0: not known
  bool chosen = false;                 // the file the answer took
  bool shadowed = false;               // a file a directory before it hides
};

struct DirectoryFact {
  enum class State { searched, missing, unreadable, not_a_directory, empty };
  std::string path;
  std::string source;  // LODEX_PATH, LODEX_LIBDIR, built-in, ...
  State state = State::searched;
  bool consulted = false;  // the answer looked in it (it stops at the first directory that has the name)
  std::vector<EntryFact> entries;  // the name's entries that are there
};

// A step of the chain: a package, and the requirement of it that led on.
struct StepFact {
  std::string package;
  std::optional<std::string> version;
  std::string file;
  int line = 0;       // of the line that writes the requirement; 0: not known
  std::string field;  // "Requires", "Requires.private" or "Conflicts"
  std::optional<lodex::impl::Failure::Requirement> requirement;
};

struct ModuleExplanation {
  std::string asked;  // the module as asked ("gtk4 >= 4.12")
  bool malformed = false;  // the item cannot be read as a module (lodex's messages say why)
  int status = 0;     // lodex's exit status for it alone
  lodex::impl::Failure failure;
  std::string subject;                 // the name the search path is shown for
  std::vector<DirectoryFact> search;   // for the subject
  std::vector<StepFact> chain;         // from the module asked down to the failure
  std::vector<std::string> near;       // names in the search path near a name not found
  std::string found_file;              // the package file of the subject the answer took
  std::optional<std::string> found_version;
  std::vector<lodex::impl::Failure::Requirement> requires;  // of a package found: what it requires directly
  std::string messages;                // what lodex prints for it
  std::string target;                  // the target answered for; empty: none
  std::string target_profile;          // its profile file; empty: the profile derived for a Debian triplet
};

// How the client that answers is set up.
struct ClientSetup {
  std::vector<std::pair<std::string, std::string>> definitions;  // variables defined for every run
  std::optional<std::vector<std::string>> environment;           // "NAME=VALUE" entries; none: the process's
  std::optional<std::string> target;                             // in place of LODEX_TARGET
  const lodex::impl::Io* io = nullptr;  // the calls of its runs and of the explanation; none: the system's
};

// A client set up so: its runs read no earlier run's records. None, with
// the message lodex-inspect prints in problem, when the client refuses a
// definition (a name defined twice, or a built-in one, is defined twice
// globally, as lodex says).
std::optional<lodex::Client> client_for(const ClientSetup& setup, std::string& problem);

// Explains each module of the module list (as lodex --cflags --libs
// [--static] answers it alone), in order. None, with the message in
// problem (where given), when the client cannot be set up so.
std::vector<ModuleExplanation> explain(const std::string& modules, bool static_libs, const ClientSetup& setup,
                                       std::string* problem = nullptr);

}  // namespace lodex::inspect
