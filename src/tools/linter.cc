/*
 * Checks the text of one package file and returns its problems, each an error, a warning or a note
 * with a line number. lint_package_file makes a Linter, whose run looks at the raw bytes, passes
 * the logical lines one by one to take_line, then makes the checks that need the whole file. State
 * builds up in file order, so a value sees only the variables defined above it. Problems from all
 * these steps gather in one list, sorted by line at the end. If none is an error, lodex's own
 * reader parses the same bytes, and a refusal there becomes the first problem.
 */
#include "tools/linter.h"

#include <sys/stat.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "base/char_class.h"
#include "base/diagnostics.h"
#include "base/path.h"
#include "base/output.h"
#include "base/text.h"
#include "engine/version.h"
#include "reader/file_names.h"
#include "reader/file_reader.h"
#include "reader/global_variables.h"
#include "reader/line_reader.h"
#include "reader/module_list.h"
#include "reader/reader.h"
#include "reader/shell_words.h"
#include "reader/value.h"
#include "reader/variable_scope.h"
#include "tools/inspect/near_names.h"
#include "tools/installed_checks.h"
#include "tools/license_check.h"

namespace lodex::impl {

namespace {

// Used only to spot a keyword in the wrong case. "CFlags" is not listed because take_line turns it
// into "Cflags" before it compares.
const char* const kKeywords[] = {"Name", "Description", "Version", "URL", "Requires", "Requires.private",
                                 "Conflicts", "Libs", "Libs.private", "Cflags"};

// One object serves one file and one call of run: the variables, the fields seen and the expansion
// budget are not reset.
class Linter {
 public:
  // Keeps a reference to the options, so they must outlive the linter. The directory of path
  // becomes the value of lxfiledir and the place check_prefix_from_place starts from; the file
  // itself is not opened here.
  Linter(const std::string& path, const LintOptions& options)
      : options_(options),
        origin_(std::string(path_get_dirname(path)), options.file_system()),
        globals_(default_global_variables()) {
    file_dir_ = std::string(path_get_dirname(path));
    uninstalled_ = path_marks_uninstalled(path);
  }

  std::vector<LineProblem> run(const std::string& content) {
    check_white_space(content);
    for (LineProblem& problem : lint_nul_bytes(content)) problems_.push_back(std::move(problem));
    for (const LogicalLine& line : logical_lines(content)) take_line(line);
    // Must follow the last take_line: it compares variables, fields and flags that may stand in
    // any order in the file.
    check_whole_file();
    // The checks add problems out of line order. The sort is stable, so problems of the same line
    // stay in the order they were found, which the tests rely on.
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const LineProblem& a, const LineProblem& b) { return a.line < b.line; });
    return problems_;
  }


 private:
  void error(int line, std::string message) { problems_.push_back({line, true, std::move(message)}); }
  void warning(int line, std::string message) { problems_.push_back({line, false, std::move(message)}); }
  // A note has error false like a warning, so code that looks only at error cannot tell the two
  // apart.
  void note(int line, std::string message) { problems_.push_back({line, false, std::move(message), true}); }

  // What ${name} stands for, as lodex looks it up: the file's variables
  // defined so far, the globals, lxfiledir.
  std::string_view value_of(std::string_view name) const {
    // An unknown name gives a view with a null data pointer, a variable set to nothing an empty
    // view that points at its string. The view stays good while later variables are added, since
    // map nodes do not move.
    auto own = [this](std::string_view own_name) -> std::string_view {
      auto it = variables_.find(own_name);
      return it == variables_.end() ? std::string_view() : std::string_view(it->second.value);
    };
    return variable_in_scope(globals_, own, file_dir_, name);
  }

  // ${name} and $$ as lodex expands them; an undefined name is reported
  // and stands for nothing.
  std::string expand(int line, std::string_view value, const std::string& what) {
    std::string result;
    // The budget is the member expansion_left_, so what one line inserts leaves less for the lines
    // after it. expand_origin starts with a full budget each time instead.
    expand_variables(
        result, trim_view(value),
        [this](std::string_view name) { return value_of(name); },
        [&](std::string_view name) {
          error(line, "the variable '" + std::string(name) + "' is used in " + what + " but not defined before");
        },
        expansion_left_,
        [&](std::string_view name) {
          // Once the budget is used up, later references would fail as well; one error for the
          // file is enough.
          if (expansion_ended_) return;
          expansion_ended_ = true;
          error(line, "the variable '" + std::string(name) + "' is not expanded in " + what +
                          ": the file's variables would expand to more than " + std::to_string(kExpansionLimit) +
                          " bytes, and lodex refuses the file");
        });
    return result;
  }

  // A licence or origin value as the answer as data has it: an undefined
  // variable stays written, and is a warning (lodex never expands it).
  std::string expand_origin(int line, std::string_view value, const std::string& what) {
    std::string result;
    size_t origin_left = kExpansionLimit;  // as the reader counts these lines: each alone
    expand_variables(
        result, trim_view(value),
        [this](std::string_view name) { return value_of(name); },
        [&](std::string_view name) {
          warning(line, "the variable '" + std::string(name) + "' is used in " + what +
                            " but not defined before: it stays '${" + std::string(name) + "}'");
          result.append("${").append(name).push_back('}');
        },
        origin_left,
        [&](std::string_view name) {
          warning(line, "the variable '" + std::string(name) + "' is not expanded in " + what +
                            ": the file's variables would expand to more than " +
                            std::to_string(kExpansionLimit) + " bytes, so it stays '${" + std::string(name) + "}'");
          result.append("${").append(name).push_back('}');
        });
    return result;
  }

  // A field met a second time: lodex refuses the file when its first
  // line counted.
  bool first_time(const std::string& field, int line, bool first_counts) {
    // emplace leaves an existing entry alone, so the message can name the line of the first one,
    // and a third line is reported against that same line.
    auto [it, added] = seen_.emplace(field, line);
    if (!added && first_counts) {
      error(line, field + " is given twice (first on line " + std::to_string(it->second) + ")");
      return false;
    }
    if (!added) it->second = line;
    return true;
  }

  // Sorts a logical line by its separator and then its keyword. A line that split_line does not
  // take, or with a separator other than '=' and ':', is passed over without a problem.
  void take_line(const LogicalLine& logical) {
    LineParts parts;
    if (!split_line(logical.text, parts)) return;
    const std::string keyword(parts.keyword);
    const char separator = parts.separator;
    const std::string_view value = parts.value;
    const int number = logical.number;
    if (separator == '=') return take_variable(number, keyword, value);
    if (separator != ':') return;
    // From here on both spellings are one field, so "CFlags:" after a filled "Cflags:" counts as a
    // repeat.
    const std::string field = keyword == "CFlags" ? "Cflags" : keyword;
    if (field == "Name" || field == "Description" || field == "Version" || field == "URL") {
      const bool first = first_time(field, number, true);
      // A repeated field is expanded too, so that undefined variables in it are reported and its
      // paths checked, but fields_ keeps the value of the first.
      const std::string expanded = expand(number, value, field);
      if (first) fields_[field] = {number, expanded};
      check_paths(number, field, expanded);
    } else if (field == "Requires" || field == "Requires.private" || field == "Conflicts") {
      take_module_list(number, field, value);
    } else if (field == "Libs" || field == "Libs.private" || field == "Cflags") {
      take_flags(number, field, value);
    } else if (is_origin_keyword(field)) {
      // Takes both the value as written and its expansion, and adds what it finds straight to
      // problems_.
      origin_.take(number, field, value, expand_origin(number, value, field), problems_);
    } else {
      // Correctly written keywords were handled above. "cflags" equals "Cflags" but for case and
      // gets the warning; a keyword that matches none of the list in any case is ignored in
      // silence.
      for (const char* known : kKeywords) {
        if (known != keyword && strcasecmp(known, keyword.c_str()) == 0)
          warning(number, "'" + keyword + "' is no keyword (" + known + " is): lodex ignores the line");
      }
    }
  }

  void take_variable(int line, const std::string& name, std::string_view value) {
    // The first definition stays in force for the lines below. The second value is not expanded,
    // so nothing inside it is reported.
    if (variables_.count(name)) {
      error(line, "the variable '" + name + "' is defined twice (first on line " +
                      std::to_string(variables_[name].line) + ")");
      return;
    }
    // The value is expanded before the name is stored, so a variable cannot refer to itself: in
    // "a=${a}" the inner name is looked up as if this line were not there.
    const std::string expanded = expand(line, value, "the variable '" + name + "'");
    variables_[name] = {line, expanded};
    check_paths(line, "the variable '" + name + "'", expanded);
  }

  void take_module_list(int line, const std::string& field, std::string_view value) {
    const std::string expanded = expand(line, value, field);
    std::vector<std::string> names;
    for (std::string_view text : split_module_list(expanded)) {
      const ParsedItem item = parse_module_item(text);
      const std::string name(item.item.name), op(item.op);
      // Only an empty name drops the item, by continue. An item with a bad operator or no version
      // leaves the switch by break, and its name is still looked for in the search path.
      switch (item.problem) {
        case ParsedItem::Problem::empty_name:
          error(line, "an empty package name in " + field + " (a comma too many?)");
          continue;
        case ParsedItem::Problem::unknown_operator:
          error(line, "unknown version operator '" + op + "' after '" + name + "' in " + field);
          break;
        case ParsedItem::Problem::missing_version:
          error(line, "the operator '" + op + "' after '" + name + "' in " + field + " has no version");
          break;
        case ParsedItem::Problem::none:
          break;
      }
      names.push_back(name);
    }
    // Only a line that gave items counts as the field's first.
    if (!names.empty()) first_time(field, line, true);
    // Conflicts names packages that need not be there, so they are not handed on as requirements
    // to the installed checks.
    if (field != "Conflicts")
      for (const std::string& name : names) installed_.requires.emplace_back(name, line);
    if (options_.check_search_path)
      for (const std::string& name : names)
        if (!in_search_path(name)) {
          // The opening words come with the first near name and the bracket is closed only if
          // there was one, so without near names the message ends at "search path".
          std::string near;
          for (const std::string& other : lodex::inspect::near_names(name, options_.known_names))
            near += (near.empty() ? " (near names: " : ", ") + other;
          error(line, field + " names '" + name + "', which is not in the search path" + (near.empty() ? "" : near + ")"));
        }
  }

  bool in_search_path(const std::string& name) const {
    // "lodex" counts as found without a file. A name with a '/' counts as not found, and so is not
    // joined onto a search directory, where it could reach a file outside it.
    if (name == "lodex" || name.find('/') != std::string::npos) return name == "lodex";
    for (const std::string& dir : options_.search_dirs) {
      for (const char* suffix : {".lx", "-uninstalled.lx"}) {
        struct stat info;
        // Any failure of stat means not found here, and the next suffix or directory is tried. A
        // directory called NAME.lx does not count.
        if (stat_path(options_.file_system(), (dir + "/" + name + suffix).c_str(), &info) == 0 &&
            S_ISREG(info.st_mode))
          return true;
      }
    }
    return false;
  }

  void take_flags(int line, const std::string& field, std::string_view value) {
    const std::string expanded = expand(line, value, field);
    // The words are views, which may point into expanded or storage, so both must live until the
    // last loop is done.
    std::vector<std::string_view> words;
    std::vector<std::string> storage;
    std::string problem;
    // An empty Cflags line does not count as the first: "Cflags:" then "Cflags: -DX" is accepted.
    // Libs and Libs.private go through first_time, where "Libs:" then "Libs: -la" is an error.
    const bool first = !(field == "Cflags" && seen_.count("Cflags") && !cflags_empty_);
    if (field == "Cflags" && !first)
      error(line, "Cflags is given twice (first on line " + std::to_string(seen_[field]) + ")");
    else if (field != "Cflags")
      first_time(field, line, true);
    if (field == "Cflags") seen_.emplace(field, line);
    // Leaving here keeps cflags_empty_ true, which is what lets a later Cflags line be the first
    // that counts.
    if (expanded.empty()) return;
    if (!split_shell_words(expanded, words, storage, problem)) {
      error(line, field + " cannot be split into arguments: " + problem);
      return;
    }
    if (field == "Cflags") cflags_empty_ = false;
    check_paths(line, field, expanded);
    // Absolute paths written out in the file, not through a variable.
    const std::string_view raw = trim_view(value);
    // Walks the words of the value as written, since after expansion a path from ${prefix} looks
    // the same as one written out. Words end at blanks here; quotes are not considered.
    for (size_t pos = 0; pos < raw.size();) {
      while (pos < raw.size() && is_blank(raw[pos])) pos++;
      const size_t start = pos;
      while (pos < raw.size() && !is_blank(raw[pos])) pos++;
      const std::string_view word = raw.substr(start, pos - start);
      // The first '/' tells where a path starts: at 0 the word is itself a path, at 2 it follows
      // -I or -L directly. "-L/opt/good/lib" has it at 2 and counts; "-Lfoo/lib" has it at 5 and
      // does not.
      const size_t slash = word.find('/');
      const bool absolute = slash == 0 || (slash == 2 && (starts_with(word, "-I") || starts_with(word, "-L")));
      if (absolute && word.find("${") == std::string_view::npos)
        warning(line, "the absolute path in '" + std::string(word) + "' does not go through a variable: the file " +
                          "cannot be moved with --define-variable=prefix=...");
    }
    for (std::string_view word : words) {
      const std::string arg(trim_view(word));
      if (!arg.empty()) installed_.flags.push_back({line, field, arg});
      if (field == "Cflags" && (starts_with(arg, "-l") || starts_with(arg, "-L")))
        warning(line, "the linker flag '" + arg + "' is in Cflags; it belongs in Libs");
      if (field != "Cflags" && starts_with(arg, "-I"))
        warning(line, "the compiler flag '" + arg + "' is in " + field + "; it belongs in Cflags");
      // emplace keeps the first line of a flag given several times. The two maps are compared only
      // in check_whole_file, so Libs.private may come before Libs.
      if (field != "Cflags" && starts_with(arg, "-l"))
        (field == "Libs" ? public_libs_ : private_libs_).emplace(arg, line);
    }
  }

  // Paths that point into a build or temporary directory: the sign of a
  // staging directory that leaked into an installed file.
  // An uninstalled file describes a build tree on purpose.
  void check_paths(int line, const std::string& what, const std::string& value) {
    if (uninstalled_) return;
    static constexpr const char* kPrefixes[] = {"/tmp/", "/var/tmp/", "/home/", "/build/", "/builddir/"};
    static constexpr const char* kInside[] = {"/BUILDROOT/", "/debian/tmp/", "/.build/"};
    for (size_t pos = value.find('/'); pos != std::string::npos; pos = value.find('/', pos + 1)) {
      // A path starts at the beginning of the value, after a space, '=' or a quote, or after a
      // flag of one letter: in "-I/home/me" the '/' is at 2 and the '-' at 0. In "/usr/home/x" the
      // second '/' follows "usr", so it starts no path and /home/ is not matched there.
      if (pos > 0 && value[pos - 1] != ' ' && value[pos - 1] != '=' && value[pos - 1] != '\'' &&
          value[pos - 1] != '"' && !(pos >= 2 && value[pos - 2] == '-'))
        continue;  // not the start of a path
      const std::string_view path = std::string_view(value).substr(pos);
      for (const char* prefix : kPrefixes) {
        // Matches the directory with its '/', or without it when nothing follows in the value:
        // "/tmp/stage" and a lone "/tmp" match, "/tmpfiles" does not.
        if (starts_with(path, prefix) || path == std::string_view(prefix).substr(0, strlen(prefix) - 1)) {
          warning(line, what + " points into " + std::string(prefix, strlen(prefix) - 1) +
                            ", a build or temporary directory: " + std::string(path.substr(0, path.find(' '))));
          // A value gets at most one warning, so the search for staging directories below is
          // skipped as well.
          return;
        }
      }
    }
    // These names lie in the middle of a path, as in "/rpmbuild/BUILDROOT/good-1.0/usr", so they
    // are searched for anywhere in the value and not only at a path's start.
    for (const char* inside : kInside) {
      if (value.find(inside) != std::string::npos) {
        warning(line, what + " points into a staging directory (" + inside + ")");
        return;
      }
    }
  }

  // Works on the lines as they stand in the file, not on joined ones, so it counts line numbers
  // itself.
  void check_white_space(const std::string& content) {
    int number = 1;
    for (size_t start = 0; start < content.size();) {
      size_t end = content.find('\n', start);
      if (end == std::string::npos) end = content.size();
      std::string_view line(content.data() + start, end - start);
      // In a file with CRLF line ends the '\r' would otherwise hide a blank before it.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // Without ':' or '=' the line holds no keyword or variable of its own. One with a '#' is
      // left alone, since the blank may belong to a comment.
      const bool value_line = line.find_first_of(":=") != std::string_view::npos;
      if (value_line && line.find('#') == std::string_view::npos && !line.empty() &&
          (line.back() == ' ' || line.back() == '\t'))
        warning(number, "trailing white space in a value");
      number++;
      start = end + 1;
    }
  }

  void check_whole_file() {
    for (const char* field : {"Name", "Version", "Description"})
      if (!fields_.count(field)) error(1, std::string("there is no ") + field + " field, which lodex needs");
    if (auto prefix = variables_.find("prefix"); prefix != variables_.end() && !prefix->second.value.empty()) {
      for (const char* dir : {"libdir", "includedir"}) {
        auto it = variables_.find(dir);
        if (it == variables_.end()) continue;
        const std::string& base = prefix->second.value;
        const std::string& value = it->second.value;
        // The character after the prefix must be a '/', so that "/usr2/lib" does not count as
        // lying under "/usr". The prefix "/" is its own case, because its '/' is already part of
        // the match.
        if (!(starts_with(value, base) && (value.size() == base.size() || value[base.size()] == '/' || base == "/")))
          warning(it->second.line, std::string(dir) + " (" + value + ") does not lie under prefix (" + base +
                                       "): --define-variable=prefix=... does not move it");
      }
    }
    if (auto version = fields_.find("Version"); version != fields_.end()) check_version(version->second);
    check_joined_directories();
    check_prefix_from_place();
    // Comes last because the flags and required packages were gathered from all lines. Without a
    // prefix variable, installed_.prefix stays as it was made.
    if (options_.check_installed) {
      if (auto prefix = variables_.find("prefix"); prefix != variables_.end()) installed_.prefix = prefix->second.value;
      for (LineProblem& problem : check_installed(installed_, options_)) problems_.push_back(std::move(problem));
    }
    for (const auto& [library, line] : private_libs_)
      if (public_libs_.count(library))
        warning(line, "Libs.private names " + library + ", which Libs names too (line " +
                          std::to_string(public_libs_[library]) + ")");
  }

  // A directory made by joining an absolute one onto another: the classic
  // template "${prefix}/@libdir@" when libdir is absolute.
  void check_joined_directories() {
    const auto prefix = variables_.find("prefix");
    const std::string base = prefix == variables_.end() ? "" : prefix->second.value;
    for (const auto& [name, value] : variables_) {
      // prefix is the base the others are measured against, and a relative or empty value cannot
      // be a joined absolute directory.
      if (name == "prefix" || value.value.empty() || value.value[0] != '/') continue;
      const std::string& text = value.value;
      // A doubled '/' before a directory of the root's ("//usr/lib"): a
      // doubled '/' elsewhere only comes from a trailing one, and harms
      // nothing.
      size_t doubled = std::string::npos;
      // Stops at the first "//" that has a whole directory name of the list behind it.
      // "/usr//usr/lib" stops at 4; in "/usr/include/x86_64-linux-gnu//ImageMagick-6" no name fits
      // and doubled stays npos.
      for (size_t at = text.find("//"); at != std::string::npos && doubled == std::string::npos;
           at = text.find("//", at + 1)) {
        for (const char* top : {"usr", "opt", "lib", "lib64", "lib32", "share", "include", "etc", "var", "local"}) {
          // The name must end at end: by the end of the text or a '/', so "//libexec" does not
          // match "lib".
          const size_t end = at + 2 + strlen(top);
          if (text.compare(at + 2, strlen(top), top) == 0 && (end == text.size() || text[end] == '/')) doubled = at;
        }
      }
      // With the prefix "/usr", "/usr/usr/include" starts with "/usr/usr" and has a '/' at 8, so
      // it counts; "/usr/usrlocal" has an 'l' there and does not. The prefix "/" is left out by
      // its size.
      const bool twice = base.size() > 1 && base[0] == '/' && starts_with(text, base + base) &&
                         (text.size() == 2 * base.size() || text[2 * base.size()] == '/');
      if (doubled != std::string::npos && text.find("://") == std::string::npos)
        warning(value.line, "the variable '" + name + "' is " + text + ": an absolute directory joined onto " +
                                "another; write the directory alone (" + name + "=@" + name + "@ in a template, " +
                                "not ${prefix}/@" + name + "@)");
      else if (twice)
        warning(value.line, "the variable '" + name + "' is " + text + ", with the prefix " + base +
                                " in it twice: an absolute directory joined onto ${prefix}? Write the " +
                                "directory alone (" + name + "=@" + name + "@ in a template)");
    }
  }

  // An absolute prefix that is where the file itself lies: written from the
  // file's place, the tree could be moved.
  void check_prefix_from_place() {
    const auto prefix = variables_.find("prefix");
    if (prefix == variables_.end() || prefix->second.value.empty() || prefix->second.value[0] != '/') return;
    const Io& io = options_.file_system();
    auto resolved = [&io](const std::string& path) {
      // realpath with a null buffer allocates the result, which must be released with free. A path
      // that cannot be resolved gives an empty string.
      std::unique_ptr<char, decltype(&free)> real(io.realpath(path.c_str(), nullptr), &free);
      return real ? std::string(real.get()) : std::string();
    };
    // Both sides are resolved, so a symbolic link or a ".." in one of them does not hide that they
    // are the same directory. If either does not exist, there is no note.
    const std::string prefix_path = resolved(prefix->second.value);
    std::string dir = resolved(file_dir_);
    if (prefix_path.empty() || dir.empty()) return;
    std::string up = "${lxfiledir}";
    for (int level = 0; level < 4 && dir.size() > 1; ++level) {
      // Goes to the parent and adds one "/.." for it: from /sdk/lib/lodex to /sdk/lib, then /sdk,
      // giving "${lxfiledir}/../..". For "/sdk" the last '/' is at 0; the minimum of 1 leaves "/"
      // rather than an empty path. The file's own directory is not compared.
      dir.resize(std::max<size_t>(1, dir.rfind('/')));
      up += "/..";
      if (dir == prefix_path) {
        note(prefix->second.line, "the prefix " + prefix->second.value + " is where this file lies: prefix=" + up +
                                      " gives it from the file's place, and the installed tree can then be moved");
        return;
      }
    }
  }

  // A pre-release that sorts after its release: lodex orders versions
  // segment by segment, and has no pre-release rule.
  void check_version(const std::pair<int, std::string>& version) {
    const std::string& text = version.second;
    static constexpr const char* kTags[] = {"alpha", "beta", "rc", "pre", "dev", "a", "b"};
    // Tries each place to cut, from the last character back to index 1, so text[cut - 1] exists
    // and the release before the cut is not empty. An empty version skips the loop.
    for (size_t cut = text.size(); cut-- > 1;) {
      const char c = text[cut];
      // A cut is at a separator or at a letter straight after a digit: "1.0-rc1" is cut at the
      // '-', "1.0b2" at the 'b'.
      if (c != '-' && c != '~' && c != '_' && c != '+' && c != '.' && !(is_letter(c) && is_digit(text[cut - 1])))
        continue;
      // A separator is skipped, while a letter that marks the cut is the first of the tag.
      const size_t tag_start = is_letter(c) ? cut : cut + 1;
      std::string tag;
      for (size_t i = tag_start; i < text.size() && is_letter(text[i]); ++i) tag += static_cast<char>(tolower(text[i]));
      // The whole run of letters must be a tag, in any case: "RC" counts, "devel" is not taken for
      // "dev".
      if (std::none_of(std::begin(kTags), std::end(kTags), [&](const char* t) { return tag == t; })) continue;
      const std::string release = text.substr(0, cut);
      // The warning rests on the real comparison: for "1.0-rc1" the tag is "rc" and the release
      // "1.0", and only if the full text ranks above "1.0" is it reported.
      if (!release.empty() && compare_versions(text.c_str(), release.c_str()) > 0) {
        warning(version.first, "the version " + text + " compares newer than " + release +
                                   " (lodex has no pre-release rule): '>= " + release + "' accepts it");
        return;
      }
    }
  }

  struct Value {
    int line = 0;
    std::string value;
  };

  const LintOptions& options_;
  OriginChecks origin_;
  GlobalVariables globals_;
  // std::less<> lets value_of look up a string_view without building a string for it.
  std::map<std::string, Value, std::less<>> variables_;
  std::string file_dir_;
  // Holds only Name, Description, Version and URL, with line and expanded value; the list and flag
  // fields are tracked in seen_.
  std::map<std::string, std::pair<int, std::string>> fields_;
  std::map<std::string, int> seen_;
  bool uninstalled_ = false;  // NAME-uninstalled.lx
  // True until a Cflags line has had flags that could be split.
  bool cflags_empty_ = true;
  std::map<std::string, int> public_libs_, private_libs_;  // -l flag and its first line
  std::vector<LineProblem> problems_;
  InstalledFacts installed_;
  size_t expansion_left_ = kExpansionLimit;  // what substitution may still insert, as lodex counts it
  bool expansion_ended_ = false;             // once it may insert no more
};

}  // namespace

std::vector<LineProblem> lint_nul_bytes(const std::string& content) {
  std::vector<LineProblem> problems;
  int number = 1;
  for (size_t start = 0; start < content.size();) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string_view line(content.data() + start, end - start);
    const size_t nul = line.find('\0');
    // Before a comment's '#' (an escaped one starts none).
    size_t hash = line.find('#');
    while (hash != std::string_view::npos && hash > 0 && line[hash - 1] == '\\') hash = line.find('#', hash + 1);
    // Without a comment hash is npos, the largest size_t, so a NUL anywhere in the line is
    // reported. In "a\#b" the '#' is escaped and skipped, so a NUL after it still counts.
    if (nul != std::string_view::npos && nul < hash)
      problems.push_back({number, false, "a NUL byte cuts the line short: lodex reads nothing of it after that byte"});
    number++;
    start = end + 1;
  }
  return problems;
}

std::vector<LineProblem> lint_package_file(const std::string& path, const std::string& content,
                                           const LintOptions& options) {
  Linter linter(path, options);
  std::vector<LineProblem> problems = linter.run(content);
  // Whatever the checks above missed, lodex's own reader finds: the file
  // read as lodex reads it, with every line a run would read.
  const bool errors = std::any_of(problems.begin(), problems.end(), [](const LineProblem& p) { return p.error; });
  // With an error already found, the reader would likely refuse the file for the same thing and
  // say it twice. Warnings and notes do not stop this step.
  if (!errors) {
    Output output;
    Diagnostics diagnostics(output);
    diagnostics.want_verbose_errors = true;
    const GlobalVariables globals = default_global_variables();
    Reader reader(diagnostics, globals, options.file_system());
    // The parser gets a copy of its own, so the caller's content stays unchanged.
    std::string bytes = content;
    try {
      parse_package_bytes(reader, bytes, path.c_str(), ReaderSwitches::every_line());
    } catch (const RunEnded&) {
      // The reader ends a refused run by throwing RunEnded; the reason is the text it wrote to the
      // error stream of this local output.
      std::string message = output.text(Stream::err);
      while (!message.empty() && message.back() == '\n') message.pop_back();
      problems.insert(problems.begin(), {1, true, "lodex refuses the file: " + message});
    }
  }
  return problems;
}

}  // namespace lodex::impl
