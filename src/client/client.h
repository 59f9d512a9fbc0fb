// A client: what runs take from start-up (the environment's snapshot, the
// settings callers give in its place), and what a run may leave to the
// next (the cache). One thread uses a client at a time.
#pragma once

#include <locale.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/io.h"
#include "client/environment.h"
#include "engine/answer_stamps.h"
#include "engine/package_cache.h"

namespace lodex::impl {

class Client {
 public:
  explicit Client(Environment environment);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const Environment environment;
  const SystemDirs system_dirs;

  // In place of LODEX_PATH and LODEX_LIBDIR (and the built-in path).
  std::optional<std::string> search_path;
  // In place of LODEX_SYSROOT_DIR: the environment's, none, or this one.
  enum class SysrootChoice { environment, none, given };
  SysrootChoice sysroot_choice = SysrootChoice::environment;
  std::string sysroot;
  // The sysroot runs use, or none; a target's sysroot counts where the
  // environment would.
  std::optional<std::string> effective_sysroot(const std::optional<std::string>& target_sysroot = std::nullopt) const;
  // In place of LODEX_TARGET: the target runs answer for (empty: none), or
  // none to take the environment's.
  std::optional<std::string> target;
  // Whether that target holds only while LODEX_TARGET names none, as for a
  // program named TARGET-PROGRAM: the answers still depend on LODEX_TARGET.
  bool target_yields_to_environment = false;
  // The target runs answer for, or none when they answer for lodex's own
  // machine (LODEX_TARGET empty or not set, and no target given).
  std::optional<std::string> effective_target() const;
  // Global variables every run defines after the built-in ones.
  std::vector<std::pair<std::string, std::string>> variables;

  bool reuse = true;
  const Io* io;
  PackageCache cache;
  // Where program runs note what their answers rest on (the answer cache),
  // and the line their trace begins with; null and empty: none.
  AnswerStamps* answer_stamps = nullptr;
  std::string trace_note;

  // The "C" locale, which runs use so that texts from the system and from
  // GLib come out as the program prints them whatever the caller's locale.
  locale_t c_locale = static_cast<locale_t>(0);
};

}  // namespace lodex::impl
