// Target profiles: what lodex needs to answer for a machine other than the
// one it runs on (cross-compiling). A profile gives the target's search
// path, its sysroot, the system directories whose -I and -L flags are left
// out, and global variables; it comes from a file TARGET.lxtarget, or is
// derived for a Debian multiarch triplet that no file describes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/io.h"
#include "base/line_problem.h"

namespace lodex::impl {

struct AnswerStamps;

// The extension of a profile file: TARGET.lxtarget.
inline constexpr const char kTargetProfileExtension[] = ".lxtarget";

// What a profile leaves out, as lodex's defaults for its own machine are
// when it is built without settings of its own.
inline constexpr const char kProfileSystemIncludePath[] = "/usr/include";
inline constexpr const char kProfileSystemLibraryPath[] = "/usr/lib:/lib";

struct TargetProfile {
  std::string target;  // its name, such as aarch64-linux-gnu
  std::string file;    // the file it was read from; empty when derived
  std::string path;    // the search path, ':'-separated
  std::optional<std::string> sysroot;
  std::string system_include_path = kProfileSystemIncludePath;  // ':'-separated
  std::string system_library_path = kProfileSystemLibraryPath;
  // Global variables (Define lines), in their order, and the line of each
  // in the file.
  std::vector<std::pair<std::string, std::string>> variables;
  std::vector<int> variable_lines;
};

// The line of the profile's Define line that sets the name; 0 when none
// does.
int define_line(const TargetProfile& profile, std::string_view name);

class Engine;
// Before the caller defines a global variable (how: "--define-variable",
// ...): a name the profile's Define lines set ends the run with status 1
// and a message that names the profile's line. Where lodex prints its
// verbose errors anyway, the message is left to the definition's own
// ("Variable '...' defined twice globally"), as it has always been.
void refuse_profile_variable(Engine& engine, const TargetProfile* profile, std::string_view name, const char* how);

struct ProfileReading {
  TargetProfile profile;  // usable when no problem is an error
  std::vector<LineProblem> problems;  // in line order
  bool usable() const;
};

// Reads the profile of target in the bytes of file. Errors are what makes
// lodex refuse the profile; warnings what works but may not do what the
// author meant.
ProfileReading read_target_profile(std::string_view target, const std::string& file,
                                   const std::string& content);

// The profile of a Debian multiarch triplet: its multiarch directories,
// under /usr/local first, and the architecture-independent one.
TargetProfile derived_target_profile(std::string_view triplet);

// Whether a text can name a target, and so a profile file: letters,
// digits, '.', '_', '+' and '-', not starting with '.' or '-'.
bool is_target_name(std::string_view name);

// The directories profiles are looked for in, in order: those of
// LODEX_TARGET_PATH (empty components left out), then the built-in one.
std::vector<std::string> target_profile_dirs(const std::optional<std::string>& target_path,
                                             std::string_view builtin_dir);

// The profile of a target, or why there is none: the message lodex prints,
// its lines ended.
struct TargetLookup {
  std::optional<TargetProfile> profile;
  std::string error;
  // The profile files looked for, in order: those that are not there or not
  // regular files (each followed by the target of a link that leads to no
  // regular file), then the one read (if any). The answer depends on them.
  std::vector<std::string> files;
};
// The first TARGET.lxtarget in dirs; without one, the derived profile of a
// multiarch triplet; otherwise an error that says how to write a profile.
// With stamps, notes there each file looked for as the look saw it, and the
// directory it lies in as it was before.
TargetLookup find_target_profile(std::string_view target, const std::vector<std::string>& dirs, const Io& io,
                                 AnswerStamps* stamps = nullptr);

// What lays the profile file open to every user of the machine: the file,
// or the directory it lies in, writable by all. One sentence for each;
// none when neither is (or stat cannot tell).
std::vector<std::string> profile_exposures(const std::string& file, const Io& io);

// The text of a profile file that reads back as this profile, after a
// comment (its lines without '#').
std::string format_target_profile(const TargetProfile& profile, std::string_view comment);

}  // namespace lodex::impl
