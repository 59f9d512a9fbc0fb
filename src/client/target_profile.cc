#include "client/target_profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "base/char_class.h"
#include "base/diagnostics.h"
#include "base/path.h"
#include "base/run_ended.h"
#include "base/text.h"
#include "client/multiarch_triplets.h"
#include "engine/answer_stamps.h"
#include "engine/engine.h"
#include "reader/file_reader.h"
#include "reader/global_variables.h"
#include "reader/line_reader.h"
#include "reader/value.h"

namespace lodex::impl {

namespace {

enum class Key { path, sysroot, include_path, library_path, define };

struct KeySpec {
  const char* name;
  Key key;
};

// Names are compared exactly, including case. The message for an unknown key in take_line spells
// out the same names, so a new key has to be added there and to the switch as well.
constexpr KeySpec kKeys[] = {
    {"Path", Key::path},
    {"Sysroot", Key::sysroot},
    {"System.include.path", Key::include_path},
    {"System.library.path", Key::library_path},
    {"Define", Key::define},
};

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// A ':'-separated list of directories without the blanks around each, so
// that a list may go on over continued lines.
std::string directory_list(std::string_view value) {
  std::string list;
  // The separator depends on this flag and not on whether list is still empty, so an empty first
  // directory survives: ": /a" becomes ":/a", and check_directories can still warn about it.
  bool first = true;
  for_each_component(value, ':', [&](std::string_view dir) {
    if (!first) list += ':';
    first = false;
    list += trim_view(dir);
  });
  return list;
}

// Reads one profile. Variables pile up as the lines go by, so a line can use only those defined
// above it. run moves the result out, so a reader serves for a single call.
class ProfileReader {
 public:
  ProfileReader(std::string_view target, const std::string& file) : file_dir_(path_get_dirname(file)) {
    reading_.profile.target = std::string(target);
    reading_.profile.file = file;
  }

  ProfileReading run(const std::string& content) {
    for (const LogicalLine& line : logical_lines(content)) take_line(line.number, line.text);
    if (seen_.count(Key::path) == 0)
      error(1, "there is no Path line: a profile names the directories of the target's package files");
    std::stable_sort(reading_.problems.begin(), reading_.problems.end(),
                     [](const LineProblem& a, const LineProblem& b) { return a.line < b.line; });
    // A member is not moved by a plain return, so the move is spelled out to avoid a copy.
    return std::move(reading_);
  }

 private:
  // The flag separates the two kinds: an error makes the profile unusable, while a warning leaves
  // it usable.
  void error(int line, std::string message) { reading_.problems.push_back({line, true, std::move(message)}); }
  void warning(int line, std::string message) { reading_.problems.push_back({line, false, std::move(message)}); }

  // ${name} and $$ as in package files, with the profile's own variables
  // and lxfiledir, the profile's directory.
  std::string expand(int line, std::string_view value) {
    std::string result;
    expand_variables(
        result, trim_view(value),
        [&](std::string_view name) -> std::string_view {
          // The profile's own variables are looked up first, so a profile that defines lxfiledir
          // itself gets its own value.
          auto it = variables_.find(name);
          if (it != variables_.end()) return it->second;
          return name == "lxfiledir" ? std::string_view(file_dir_) : std::string_view();
        },
        [&](std::string_view name) {
          error(line, "the variable " + quoted(name) + " is not defined before this line");
        },
        expansion_left_,
        [&](std::string_view name) {
          // The allowance in expansion_left_ is shared by all lines of the profile, so once it is
          // used up every later reference would fail too; the flag limits that to one message.
          if (expansion_ended_) return;
          expansion_ended_ = true;
          error(line, "the variable " + quoted(name) + " is not expanded: the profile's variables would expand to "
                          "more than " + std::to_string(kExpansionLimit) + " bytes");
        });
    return result;
  }

  // Sorts a logical line by its separator: '=' defines a variable for use within the profile, ':'
  // sets a key. A faulty line is reported and skipped, and reading goes on, so one pass shows the
  // problems of the whole file.
  void take_line(int line, const std::string& text) {
    if (trim_view(text).empty()) return;
    LineParts parts;
    if (!split_line(text, parts) || (parts.separator != ':' && parts.separator != '=')) {
      error(line, "a line of a profile is 'Key: value' or 'name=value'");
      return;
    }
    if (parts.separator == '=') {
      define_variable(line, parts.keyword, parts.value);
      return;
    }
    const KeySpec* spec = std::find_if(std::begin(kKeys), std::end(kKeys),
                                       [&](const KeySpec& candidate) { return parts.keyword == candidate.name; });
    if (spec == std::end(kKeys)) {
      error(line, "unknown key " + quoted(parts.keyword) +
                      ": the keys are Path, Sysroot, System.include.path, System.library.path and Define");
      return;
    }
    // Define may be repeated, so it branches off before the check for keys given twice.
    // take_define has its own check by name.
    if (spec->key == Key::define) {
      take_define(line, parts.value);
      return;
    }
    // emplace leaves an existing entry alone, so seen_ still holds the first line for the message.
    // The second value is dropped.
    if (!seen_.emplace(spec->key, line).second) {
      error(line, std::string(spec->name) + " is given twice (first on line " +
                      std::to_string(seen_[spec->key]) + ")");
      return;
    }
    std::string value = expand(line, parts.value);
    // Done after expansion, so blanks that come from a variable go too: with dirs=/a : /b, the
    // line Path: ${dirs} gives "/a:/b". A sysroot is a single directory, and a ':' in it is left
    // alone.
    if (spec->key != Key::sysroot) value = directory_list(value);
    TargetProfile& profile = reading_.profile;
    switch (spec->key) {
      case Key::path:
        // The value is stored even after an error; usable() is what keeps a faulty profile from
        // being taken.
        if (value.empty()) error(line, "Path is empty: name the directories of the target's package files");
        check_directories(line, "Path", value);
        profile.path = std::move(value);
        break;
      case Key::sysroot:
        if (value.empty()) error(line, "Sysroot is empty: leave the line out for a target without a sysroot");
        else if (value[0] != '/') warning(line, "the Sysroot " + quoted(value) + " is not an absolute directory");
        profile.sysroot = std::move(value);
        break;
      case Key::include_path:
        check_directories(line, "System.include.path", value);
        profile.system_include_path = std::move(value);
        break;
      case Key::library_path:
        check_directories(line, "System.library.path", value);
        profile.system_library_path = std::move(value);
        break;
      // Handled before the switch; the case is here so that every Key is covered.
      case Key::define: break;
    }
  }

  // Directories that are not absolute depend on where lodex runs.
  void check_directories(int line, const char* key, const std::string& value) {
    // Each directory is judged by itself: "/a::b" brings one warning for the empty directory and
    // one for 'b'. They are warnings, so the profile can still be used.
    for_each_component(value, ':', [&](std::string_view dir) {
      if (dir.empty())
        warning(line, std::string(key) + " has an empty directory (two ':' in a row, or one at an end)");
      else if (dir[0] != '/')
        warning(line, std::string(key) + " names " + quoted(dir) +
                          ", which is not an absolute directory: it depends on where lodex runs");
    });
  }

  void define_variable(int line, std::string_view name, std::string_view value) {
    if (name.empty()) {
      error(line, "a variable needs a name before its '='");
      return;
    }
    // Variables are stored already expanded: after a=/x, the line b=${a}/y stores "/x/y". The
    // expansion comes before the name is entered, so a first definition that refers to itself is
    // reported as using an undefined variable.
    std::string expanded = expand(line, value);
    // On a second definition the first value stays in force.
    if (!variables_.emplace(std::string(name), std::move(expanded)).second)
      error(line, "the variable " + quoted(name) + " is defined twice");
  }

  // Define: NAME=VALUE, a global variable of every run for the target.
  void take_define(int line, std::string_view text) {
    // The first '=' divides name and value, so a value may hold more of them: "opts=a=b" sets opts
    // to "a=b". Without any '=', the whole text becomes the name until the check below rejects the
    // line.
    const size_t equals = text.find('=');
    const std::string_view name = trim_view(text.substr(0, equals));
    bool blank = std::any_of(name.begin(), name.end(), [](char c) { return is_blank(c); });
    if (equals == std::string_view::npos || name.empty() || blank) {
      error(line, "Define takes NAME=VALUE, such as Define: vendor=acme");
      return;
    }
    if (is_builtin_global(name)) {
      error(line, "Define cannot set " + quoted(name) + ", which lodex defines itself");
      return;
    }
    // These names are kept apart from variables_: what Define sets is a global of the run and
    // cannot be used as ${name} inside the profile.
    if (!defined_.emplace(name).second) {
      error(line, "Define sets " + quoted(name) + " twice");
      return;
    }
    reading_.profile.variables.emplace_back(std::string(name), expand(line, text.substr(equals + 1)));
    // Pushed together with the variable, so that entry i of both vectors describes the same Define
    // line; define_line relies on this.
    reading_.profile.variable_lines.push_back(line);
  }

  std::string file_dir_;
  ProfileReading reading_;
  std::map<Key, int> seen_;  // the line of each key met
  // The transparent comparison lets find take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> variables_;
  std::set<std::string, std::less<>> defined_;  // the names Define lines set
  size_t expansion_left_ = kExpansionLimit;      // what substitution may still insert
  bool expansion_ended_ = false;                 // once it may insert no more
};

// "A", "A or B", "A, B or C".
std::string listed(const std::vector<std::string>& dirs) {
  std::string text;
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (i > 0) text += i + 1 == dirs.size() ? " or " : ", ";
    text += dirs[i];
  }
  return text;
}

std::string profile_file(const std::string& dir, std::string_view target) {
  std::string file = dir;
  // A slash is added only where one is missing, so "/etc/t" and "/etc/t/" lead to the same file.
  if (file.empty() || file.back() != '/') file += '/';
  return file.append(target).append(kTargetProfileExtension);
}

std::string unknown_target(std::string_view target, const std::vector<std::string>& dirs) {
  const std::string name(target);
  std::string text = "Unknown target '" + name + "': there is no " + name + kTargetProfileExtension;
  if (!dirs.empty()) text += " in " + listed(dirs);
  text += ", and " + name + " is not a Debian multiarch triplet (such as aarch64-linux-gnu)\n";
  text += "To describe the target, write its profile ";
  // Suggests the first directory, because it is the first one searched and a profile there wins
  // over those further on.
  text += dirs.empty() ? name + kTargetProfileExtension : profile_file(dirs.front(), target);
  text +=
      " (or put it into a directory named by LODEX_TARGET_PATH), for example:\n"
      "  Sysroot: /path/to/sysroot\n"
      "  Path: /path/to/sysroot/usr/lib/lodex:/path/to/sysroot/usr/share/lodex\n"
      "See lodex.lxtarget(5).\n";
  return text;
}

// Notes, for a record of the answer cache, what a profile looked for rests
// on: the directory it lies in, before the look, so that a name added to it
// later shows; nothing without stamps.
void note_dir_of(const Io& io, const std::string& file, AnswerStamps* stamps) {
  if (stamps == nullptr) return;
  const std::string dir(path_get_dirname(file));
  stamps->note(dir, stamp_of(io, dir));
}

// A link among the profiles looked for that leads to no regular file makes
// its target one of the files the answer depends on: it may appear.
void note_link_target(const Io& io, const std::string& file, std::vector<std::string>& files, AnswerStamps* stamps) {
  struct stat entry;
  if (io.lstat(file.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return;
  char target[4096];
  const ssize_t length = io.readlink(file.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return;
  std::string resolved(target, static_cast<size_t>(length));
  if (resolved[0] != '/') resolved = std::string(path_get_dirname(file)) + "/" + resolved;
  if (stamps) {
    note_dir_of(io, resolved, stamps);
    stamps->note(resolved, stamp_of(io, resolved));
  }
  files.push_back(std::move(resolved));
}

// A value as a profile line holds it: '$' and '#' escaped.
std::string escaped(std::string_view value) {
  // For example, "$x#1" becomes "$$x\#1".
  std::string text;
  for (char c : value) {
    if (c == '$') text += "$$";
    else if (c == '#') text += "\\#";
    else text += c;
  }
  return text;
}

// A Define line's name as the profile writes it: the reader takes the name
// as it stands (no ${} in it is expanded), but for the comment a '#' would
// start.
std::string escaped_name(std::string_view name) {
  std::string text;
  for (char c : name) {
    if (c == '#') text += '\\';
    text += c;
  }
  return text;
}

}  // namespace

bool ProfileReading::usable() const {
  return std::none_of(problems.begin(), problems.end(), [](const LineProblem& problem) { return problem.error; });
}

void refuse_profile_variable(Engine& engine, const TargetProfile* profile, std::string_view name, const char* how) {
  // With verbose errors on, nothing is done here and the duplicate is left to the definition that
  // follows in the caller.
  if (profile == nullptr || engine.diagnostics.want_verbose_errors || !engine.globals.contains(name)) return;
  const int line = define_line(*profile, name);
  if (line == 0) return;
  const std::string shown(name);
  engine.diagnostics.error("Variable '%s' defined twice globally: %s:%d defines it, and %s again\n", shown.c_str(),
                           profile->file.c_str(), line, how);
  end_run(1);
}

// Returns the line of the Define that sets name, or 0 when there is none; lines count from 1, so 0
// is free for this.
int define_line(const TargetProfile& profile, std::string_view name) {
  for (size_t i = 0; i < profile.variables.size() && i < profile.variable_lines.size(); ++i)
    if (profile.variables[i].first == name) return profile.variable_lines[i];
  return 0;
}

ProfileReading read_target_profile(std::string_view target, const std::string& file, const std::string& content) {
  return ProfileReader(target, file).run(content);
}

// Leaves file empty, which is how Run recognizes a derived profile, and sets neither a sysroot nor
// an include path. For aarch64-linux-gnu the path starts with
// /usr/local/lib/aarch64-linux-gnu/lodex and ends with the shared /usr/share/lodex.
TargetProfile derived_target_profile(std::string_view triplet) {
  const std::string name(triplet);
  TargetProfile profile;
  profile.target = name;
  profile.path = "/usr/local/lib/" + name + "/lodex:/usr/lib/" + name + "/lodex:/usr/share/lodex";
  profile.system_library_path = "/usr/lib/" + name + ":/lib/" + name;
  return profile;
}

// The name becomes part of a file name, so '/' is not among the characters allowed:
// x86_64-linux-gnu passes, while "../a" already fails at its leading dot.
bool is_target_name(std::string_view name) {
  if (name.empty() || name[0] == '.' || name[0] == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return is_letter(c) || is_digit(c) || c == '.' || c == '_' || c == '+' || c == '-';
  });
}

std::vector<std::string> target_profile_dirs(const std::optional<std::string>& target_path,
                                             std::string_view builtin_dir) {
  std::vector<std::string> dirs;
  if (target_path)
    for_each_component(*target_path, ':', [&](std::string_view dir) {
      // Empty entries are dropped, since profile_file would turn one into the root directory.
      // "/a::/b" gives /a and /b, followed by the built-in directory.
      if (!dir.empty()) dirs.emplace_back(dir);
    });
  dirs.emplace_back(builtin_dir);
  return dirs;
}

TargetLookup find_target_profile(std::string_view target, const std::vector<std::string>& dirs, const Io& io,
                                 AnswerStamps* stamps) {
  TargetLookup lookup;
  const auto note = [stamps](const std::string& file, const FileStamp& stamp) {
    if (stamps) stamps->note(file, stamp);
  };
  if (!is_target_name(target)) {
    lookup.error = quoted(target) +
                   " is not a target name: a target is named with letters, digits, '.', '_', '+' and '-', "
                   "such as aarch64-linux-gnu\n";
    return lookup;
  }
  for (const std::string& dir : dirs) {
    const std::string file = profile_file(dir, target);
    lookup.files.push_back(file);
    note_dir_of(io, file, stamps);
    // Only a regular file (a link to one counts) is a profile, as only one
    // is a package file: anything else there is passed over, but for a
    // directory, which cannot be read. What stat cannot tell, open does.
    // Each file's stamp is what the look saw of it (the open's fstat for
    // one read): the path may lead elsewhere by the end of the run.
    struct stat info;
    const bool stated = stat_path(io, file.c_str(), &info) == 0;
    const int stat_error = errno;
    if (stated) {
      if (S_ISDIR(info.st_mode)) {
        note(file, FileStamp::of(info));
        lookup.error = "Failed to read '" + file + "': " + error_text(EISDIR) + "\n";
        return lookup;
      }
      if (!S_ISREG(info.st_mode)) {
        note(file, FileStamp::of(info));
        note_link_target(io, file, lookup.files, stamps);
        continue;
      }
    } else if (stat_error == ENOENT || stat_error == ENOTDIR) {
      note(file, FileStamp::failed(stat_error));
      note_link_target(io, file, lookup.files, stamps);
      continue;
    }
    // Opened without waiting, and read only when it is a regular file: what
    // took its place meanwhile is passed over too.
    std::string content;
    int error = 0;
    const FileRead read = read_file(io, file.c_str(), false, content, info, error);
    if (read == FileRead::other_kind) {
      note(file, FileStamp::of(info));
      continue;
    }
    // Nothing there is what the open saw. What else an open or a read that
    // failed saw has no stamp (what stat said before may have been another
    // file's), and leaves no record: a file that may not be read, or a
    // failure of the system.
    if (read == FileRead::open_failed) {
      const bool absent = error == ENOENT || error == ENOTDIR;
      note(file, FileStamp::failed(absent ? error : -1));
      if (absent) continue;
      lookup.error = "Failed to open '" + file + "': " + error_text(error) + "\n";
      return lookup;
    }
    if (read == FileRead::read_failed) {
      note(file, FileStamp::failed(-1));
      lookup.error = "Failed to read '" + file + "': " + error_text(error) + "\n";
      return lookup;
    }
    note(file, FileStamp::of(info));
    ProfileReading reading = read_target_profile(target, file, content);
    if (!reading.usable()) {
      for (const LineProblem& problem : reading.problems)
        if (problem.error) lookup.error += file + ":" + std::to_string(problem.line) + ": " + problem.message + "\n";
      return lookup;
    }
    lookup.profile = std::move(reading.profile);
    return lookup;
  }
  if (is_multiarch_triplet(target))
    lookup.profile = derived_target_profile(target);
  else
    lookup.error = unknown_target(target, dirs);
  return lookup;
}

std::vector<std::string> profile_exposures(const std::string& file, const Io& io) {
  std::vector<std::string> exposures;
  struct stat info;
  // Looks at the write bit for others: mode 0666 is reported, 0664 is not. A file that cannot be
  // examined adds nothing to the list.
  if (stat_path(io, file.c_str(), &info) == 0 && (info.st_mode & S_IWOTH) != 0)
    exposures.push_back("the profile is writable by every user: anyone can change the answers for its target");
  const std::string dir(path_get_dirname(file));
  // Checked separately, because write permission on a directory is enough to replace a file in it,
  // whatever the mode of the file.
  if (stat_path(io, dir.c_str(), &info) == 0 && (info.st_mode & S_IWOTH) != 0)
    exposures.push_back("the profile's directory " + quoted(dir) +
                        " is writable by every user: anyone can put another profile in its place");
  return exposures;
}

std::string format_target_profile(const TargetProfile& profile, std::string_view comment) {
  std::string text;
  // Split at line ends, so that each line of the comment gets its own '#' and none is read as part
  // of the profile.
  for_each_component(comment, '\n', [&](std::string_view line) {
    text += line.empty() ? "#\n" : "# " + std::string(line) + "\n";
  });
  // The values are already expanded and the profile's own variables are not kept, so a '$' here is
  // plain text and has to be escaped.
  text += "Path: " + escaped(profile.path) + "\n";
  // Left out when unset, because the reader treats an empty Sysroot line as an error.
  if (profile.sysroot) text += "Sysroot: " + escaped(*profile.sysroot) + "\n";
  text += "System.include.path: " + escaped(profile.system_include_path) + "\n";
  text += "System.library.path: " + escaped(profile.system_library_path) + "\n";
  for (const auto& [name, value] : profile.variables)
    text += "Define: " + escaped_name(name) + "=" + escaped(value) + "\n";
  return text;
}

}  // namespace lodex::impl
