/*
 * Compares the flags of a package file with what is on the disk and gathers warnings where they
 * disagree. The -I and -L flags are checked first, which also fills lib_dirs_; the -l libraries
 * are then looked up in those directories and the linker's default ones, so the order of the two
 * checks matters. For a library found as an archive, the undefined symbols nm reports are compared
 * with those the other libraries, the C library and, if some are still missing, the required
 * packages define. That comparison ends without a message when nm or lodex cannot answer, and the
 * warnings gathered before it stay.
 */
#include "tools/installed_checks.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include <lodex/lodex.h>

#include "base/io.h"
#include "base/text.h"

namespace lodex::impl {

namespace {

// The multiarch triplet this program was built for (Debian's release
// architectures), or "".
const char* native_triplet() {
#if defined(__x86_64__) && defined(__ILP32__)
  // The x32 ABI defines __x86_64__ as well, so it has to be tested before the plain 64-bit case.
  return "x86_64-linux-gnux32";
#elif defined(__x86_64__)
  return "x86_64-linux-gnu";
#elif defined(__aarch64__)
  return "aarch64-linux-gnu";
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
  // Hard-float ARM also defines __arm__, so this case too must come before the general one below.
  return "arm-linux-gnueabihf";
#elif defined(__arm__)
  return "arm-linux-gnueabi";
#elif defined(__i386__)
  return "i386-linux-gnu";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
  return "powerpc64le-linux-gnu";
#elif defined(__s390x__)
  return "s390x-linux-gnu";
#elif defined(__mips64) && defined(__MIPSEL__)
  return "mips64el-linux-gnuabi64";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64-linux-gnu";
#else
  // With no triplet, linker_default_dirs leaves out the multiarch directories and gives just the
  // common ones.
  return "";
#endif
}

bool is_directory(const Io& io, const std::string& path) {
  struct stat info;
  return stat_path(io, path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_file(const Io& io, const std::string& path) {
  struct stat info;
  return stat_path(io, path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Under the prefix: the directory is the prefix or inside it.
bool under(const std::string& dir, const std::string& prefix) {
  // The character after the prefix must be a slash, so that /opt/foobar does not count as under
  // /opt/foo. The prefix "/" needs its own case: in /usr the character after it is 'u'.
  return !prefix.empty() && starts_with(dir, prefix) &&
         (dir.size() == prefix.size() || dir[prefix.size()] == '/' || prefix == "/");
}

// The external symbols nm lists for a library file: with defined, those it
// defines (the dynamic ones of a shared library), else those it leaves
// undefined (weak ones left out: nothing needs to define them). False when
// nm cannot be run on it.
bool read_symbols(const std::string& file, bool defined, std::set<std::string>& symbols, int depth = 0);

// A linker script in place of a shared library (libm.so, libc.so): the
// symbols of the files its GROUP and INPUT commands name.
bool read_script_symbols(const std::string& file, std::set<std::string>& symbols, int depth) {
  gchar* text = nullptr;
  gsize length = 0;
  // The depth limit ends the recursion with read_symbols when scripts name each other or
  // themselves. The script nm was first run on has depth 0, so at most four levels are read.
  if (depth > 3 || !g_file_get_contents(file.c_str(), &text, &length, nullptr)) return false;
  std::unique_ptr<gchar, decltype(&g_free)> owned(text, &g_free);
  const std::string_view content(text, length);
  // A long file, or one with neither command, is not taken for a script, so a binary that nm
  // rejected is not normally searched for paths.
  if (length > 4096 || (content.find("GROUP") == std::string_view::npos &&
                        content.find("INPUT") == std::string_view::npos))
    return false;
  bool any = false;
  for (size_t pos = content.find('/'); pos != std::string_view::npos; pos = content.find('/', pos)) {
    if (pos > 0 && content[pos - 1] != ' ' && content[pos - 1] != '(') {
      pos++;
      continue;
    }
    size_t end = pos;
    while (end < content.size() && content[end] != ' ' && content[end] != ')' && content[end] != '\n') end++;
    // read_symbols stands left of the ||, so that it runs for each path even when an earlier one
    // has succeeded.
    any = read_symbols(std::string(content.substr(pos, end - pos)), true, symbols, depth + 1) || any;
    pos = end;
  }
  return any;
}

bool read_symbols(const std::string& file, bool defined, std::set<std::string>& symbols, int depth) {
  // Looking for ".so" anywhere in the path also catches versioned names such as libc.so.6. Shared
  // libraries get -D because their ordinary symbol table may be stripped, while the dynamic one
  // has to stay.
  const bool shared = file.find(".so") != std::string::npos;
  std::vector<std::string> args = {"nm", "-g", "-P"};
  if (shared) args.push_back("-D");
  args.push_back(defined ? "--defined-only" : "--undefined-only");
  args.push_back(file);
  // argv points into the strings of args, so args must not change until the spawn is done. The
  // null pointer ends the list.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                    &out, nullptr, &status, nullptr))
    return false;
  std::unique_ptr<gchar, decltype(&g_free)> owned(out, &g_free);
  // nm fails on a linker script, which is plain text. Only a search for what a shared library
  // defines falls back to reading the file as a script; otherwise the failure goes to the caller.
  if (!g_spawn_check_wait_status(status, nullptr))
    return shared && defined && read_script_symbols(file, symbols, depth);
  // "NAME TYPE [VALUE SIZE]" lines, and "FILE.o:" lines for an archive.
  for (std::string_view rest = out ? out : ""; !rest.empty();) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank + 1 >= line.size()) continue;
    const char type = line[blank + 1];
    // In nm's output, lower-case w and v mark weak symbols without a definition.
    if (!defined && (type == 'w' || type == 'v')) continue;
    std::string name(line.substr(0, blank));
    // A versioned name such as memcpy@@GLIBC_2.14 is cut to memcpy, since the objects in an
    // archive normally ask for the bare name and the two are compared as strings.
    if (const size_t at = name.find('@'); at != std::string::npos) name.resize(at);  // symbol versions
    symbols.insert(std::move(name));
  }
  return true;
}

// Serves a single run, which moves problems_ out. It keeps references to the facts and options, so
// both must outlive it.
class InstalledChecker {
 public:
  InstalledChecker(const InstalledFacts& facts, const LintOptions& options) : facts_(facts), options_(options) {}

  std::vector<LineProblem> run() {
    check_directories();
    check_libraries();
    return std::move(problems_);
  }

 private:
  void warning(int line, std::string message) { problems_.push_back({line, false, std::move(message)}); }

  std::string on_disk(const std::string& dir) const { return options_.sysroot + dir; }

  void check_directories() {
    for (const InstalledFacts::Word& flag : facts_.flags) {
      const bool include = starts_with(flag.word, "-I");
      if (!include && !starts_with(flag.word, "-L")) continue;
      const std::string dir = flag.word.substr(2);
      // A relative directory is left alone. An absolute one is recorded without the sysroot, which
      // find_library puts in front later, and even if it does not exist, where the search just
      // finds nothing.
      if (dir.empty() || dir[0] != '/') continue;
      if (!include) lib_dirs_.push_back(dir);
      if (is_directory(options_.file_system(), on_disk(dir))) continue;
      std::string where = under(dir, facts_.prefix) ? " under the prefix " + facts_.prefix : "";
      if (!options_.sysroot.empty()) where += " in the sysroot " + options_.sysroot;
      warning(flag.line, "the directory of '" + flag.word + "' does not exist" + where +
                             ": is the prefix right, or was the file installed before the library?");
    }
  }

  // The file the linker takes for -lNAME, as it searches: each directory
  // in turn, the shared library before the archive (only the archive for
  // -l:FILE's FILE).
  std::string find_library(const std::string& word, const std::vector<std::string>& dirs, bool& shared) const {
    // The directory counts before the kind of file: with libfoo.a in the first directory and
    // libfoo.so in the second, -lfoo gives the archive. The result already includes the sysroot;
    // it is empty, and shared is unchanged, when nothing matches.
    const std::string name = word.substr(2);
    for (const std::string& dir : dirs) {
      if (starts_with(name, ":")) {
        if (is_file(options_.file_system(), on_disk(dir + "/" + name.substr(1)))) {
          shared = name.find(".so") != std::string::npos;
          return on_disk(dir + "/" + name.substr(1));
        }
        continue;
      }
      for (const char* suffix : {".so", ".a"}) {
        const std::string path = on_disk(dir + "/lib" + name + suffix);
        if (is_file(options_.file_system(), path)) {
          shared = std::string_view(suffix) == ".so";
          return path;
        }
      }
    }
    return {};
  }

  void check_libraries() {
    // The file's own -L directories go before the defaults, because find_library takes the first
    // match.
    std::vector<std::string> dirs = lib_dirs_;
    for (const std::string& dir : linker_default_dirs()) dirs.push_back(dir);
    struct Found {
      int line;
      std::string word, file;
      bool shared;
    };
    std::vector<Found> found;
    for (const InstalledFacts::Word& flag : facts_.flags) {
      if (flag.field == "Cflags" || !starts_with(flag.word, "-l") || flag.word.size() == 2) continue;
      bool shared = false;
      const std::string file = find_library(flag.word, dirs, shared);
      if (file.empty()) {
        // A library missing from Libs.private gets no warning and simply takes no part in the
        // symbol check.
        if (flag.field == "Libs")
          warning(flag.line, "no library file for '" + flag.word + "' in the file's -L directories or the " +
                                 "linker's own: the link of every user fails");
        continue;
      }
      found.push_back({flag.line, flag.word, file, shared});
    }
    // An archive with no shared library beside it is linked whole by every
    // user: what it needs must be declared.
    std::set<std::string> defined;
    bool have_defined = false;
    for (const Found& library : found) {
      if (library.shared) continue;
      struct stat info;
      if (stat_path(options_.file_system(), library.file.c_str(), &info) != 0 || info.st_size > (64 << 20)) continue;
      std::set<std::string> undefined;
      // If nm fails on one archive, the whole symbol check ends here, not just this library's
      // turn.
      if (!read_symbols(library.file, false, undefined)) return;  // no nm
      // Definitions are gathered at the first archive that needs them, so a file with only shared
      // libraries never starts nm. found includes the archive itself, so a symbol that one member
      // uses and another defines is not reported.
      if (!have_defined) {
        have_defined = true;
        for (const Found& other : found) read_symbols(other.file, true, defined);
        for (const std::string& dir : linker_default_dirs())
          for (const char* base : {"libc.so.6", "libgcc_s.so.1", "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1"})
            if (is_file(options_.file_system(), dir + "/" + base)) read_symbols(dir + "/" + base, true, defined);
      }
      std::vector<std::string> missing;
      // _GLOBAL_OFFSET_TABLE_ is made by the linker, so no library is expected to define it.
      for (const std::string& symbol : undefined)
        if (!defined.count(symbol) && !starts_with(symbol, "_GLOBAL_OFFSET_TABLE_")) missing.push_back(symbol);
      if (missing.empty()) continue;
      // What the file requires may define them.
      if (!facts_.requires.empty()) {
        // Asking lodex is left until something is missing. The new symbols stay in defined, so
        // later archives profit from them at the first comparison, and the missing list is
        // filtered again here.
        if (!read_required_symbols(defined)) return;
        missing.erase(std::remove_if(missing.begin(), missing.end(),
                                     [&](const std::string& symbol) { return defined.count(symbol) != 0; }),
                      missing.end());
        if (missing.empty()) continue;
      }
      // At most three names are shown, in sorted order as they come from a set: five missing
      // symbols give "a, b, c and 2 more".
      std::string shown;
      for (size_t i = 0; i < missing.size() && i < 3; ++i) shown += (i ? ", " : "") + missing[i];
      if (missing.size() > 3) shown += " and " + std::to_string(missing.size() - 3) + " more";
      warning(library.line, library.file + " is only an archive, and needs " + shown +
                                ", which no library of this file defines: add what defines them to " +
                                "Libs.private (or its package to Requires.private)");
    }
  }

  // The symbols of the libraries a static link of the required packages
  // takes, as lodex answers --static --libs for them in the search path.
  // False when lodex cannot answer.
  bool read_required_symbols(std::set<std::string>& defined) {
    // The work is done once. A second call can return at once because the symbols are already in
    // the caller's set, and a failure is remembered as well, since required_ok_ becomes true only
    // at the very end.
    if (required_read_) return required_ok_;
    required_read_ = true;
    std::unique_ptr<lodex_client, decltype(&lodex_client_free)> client(lodex_client_new(), &lodex_client_free);
    if (!client) return false;
    if (!options_.search_dirs.empty()) {
      std::string path;
      for (const std::string& dir : options_.search_dirs) path += (path.empty() ? "" : ":") + dir;
      if (lodex_client_set_search_path(client.get(), path.c_str()) != 0) return false;
    }
    std::string modules;
    for (const auto& required : facts_.requires) modules += (modules.empty() ? "" : ", ") + required.first;
    lodex_output* raw = nullptr;
    const int status = lodex_query_flags(client.get(), modules.c_str(), LODEX_FLAG_LIB | LODEX_FLAG_LIB_DIR,
                                         LODEX_OPTION_STATIC | LODEX_OPTION_SILENCE_ERRORS, &raw);
    std::unique_ptr<lodex_output, decltype(&lodex_output_free)> output(raw, &lodex_output_free);
    if (status != 0) return false;
    std::vector<std::string> dirs, libraries;
    // Directories and libraries are separated before any lookup, so a library can be found in a
    // directory listed after it. substr(2) drops the "-L".
    for (size_t i = 0; i < lodex_output_item_count(output.get()); ++i) {
      const std::string text = lodex_output_item_text(output.get(), i);
      if (lodex_output_item_kind(output.get(), i) == LODEX_FLAG_LIB_DIR)
        dirs.push_back(text.substr(2));
      else
        libraries.push_back(text);
    }
    for (const std::string& dir : linker_default_dirs()) dirs.push_back(dir);
    for (const std::string& library : libraries) {
      bool shared = false;
      const std::string file = find_library(library, dirs, shared);
      // A library that is not found, or that nm cannot read, is passed over; its symbols may then
      // still be reported as missing.
      if (!file.empty()) read_symbols(file, true, defined);
    }
    required_ok_ = true;
    return true;
  }

  const InstalledFacts& facts_;
  const LintOptions& options_;
  bool required_read_ = false, required_ok_ = false;
  std::vector<std::string> lib_dirs_;
  std::vector<LineProblem> problems_;
};

}  // namespace

// The order is part of the result, since a search takes the first match. With a triplet there are
// nine directories, such as /usr/lib/x86_64-linux-gnu among the first three; without one there are
// six.
std::vector<std::string> linker_default_dirs() {
  std::vector<std::string> dirs;
  const std::string triplet = native_triplet();
  if (!triplet.empty())
    for (const char* base : {"/usr/local/lib/", "/lib/", "/usr/lib/"}) dirs.push_back(base + triplet);
  for (const char* dir : {"/usr/local/lib64", "/lib64", "/usr/lib64", "/usr/local/lib", "/lib", "/usr/lib"})
    dirs.push_back(dir);
  return dirs;
}

std::vector<LineProblem> check_installed(const InstalledFacts& facts, const LintOptions& options) {
  return InstalledChecker(facts, options).run();
}

}  // namespace lodex::impl
