// lodex_target_profiles: writes the target profiles a build installs (not
// installed itself).
//
//   lodex_target_profiles DIR [--native TRIPLET] [TRIPLET...]
//
// Writes DIR/TRIPLET.lxtarget for each TRIPLET, the profile lodex derives
// for a Debian multiarch triplet; with --native, the profile of the machine
// lodex is built for, with this build's search path and system directories,
// so that TRIPLET-lodex answers as lodex does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/io.h"
#include "build_config.h"
#include "client/multiarch_triplets.h"
#include "client/target_profile.h"

namespace {

using lodex::impl::TargetProfile;

// Written beside its place under a name nobody can foresee, then renamed
// over it: a link or anything but a regular file in its place is refused,
// never written through.
bool write_profile(const std::string& dir, const TargetProfile& profile, const std::string& comment) {
  const std::string path = dir + "/" + profile.target + lodex::impl::kTargetProfileExtension;
  const std::string text = lodex::impl::format_target_profile(profile, comment);
  struct stat there;
  if (lstat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
    fprintf(stderr, "lodex_target_profiles: %s is not a regular file\n", path.c_str());
    return false;
  }
  std::string temporary = path + ".XXXXXX";
  const int fd = mkostemp(&temporary[0], O_CLOEXEC);
  bool written = fd >= 0 && lodex::impl::write_all(lodex::impl::system_io(), fd, text) && fchmod(fd, 0644) == 0;
  int error = errno;
  if (fd >= 0 && close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
  if (written) error = errno;
  fprintf(stderr, "lodex_target_profiles: cannot write %s: %s\n", path.c_str(), strerror(error));
  if (fd >= 0) unlink(temporary.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fputs("usage: lodex_target_profiles DIR [--native TRIPLET] [TRIPLET...]\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  for (int i = 2; i < argc; ++i) {
    const bool native = strcmp(argv[i], "--native") == 0 && i + 1 < argc;
    const std::string triplet = argv[native ? ++i : i];
    if (!lodex::impl::is_target_name(triplet) || (!native && !lodex::impl::is_multiarch_triplet(triplet))) {
      fprintf(stderr, "lodex_target_profiles: '%s' is not a Debian multiarch triplet\n", triplet.c_str());
      return 1;
    }
    TargetProfile profile;
    if (native) {
      profile.target = triplet;
      profile.path = LODEX_DEFAULT_LX_PATH;
      profile.system_include_path = LODEX_DEFAULT_SYSTEM_INCLUDE_PATH;
      profile.system_library_path = LODEX_DEFAULT_SYSTEM_LIBRARY_PATH;
    } else {
      profile = lodex::impl::derived_target_profile(triplet);
    }
    const std::string comment =
        native ? "The machine lodex is built for: " + triplet + "-lodex answers as lodex does."
               : "The profile lodex derives for the Debian multiarch triplet " + triplet + ".";
    if (!write_profile(dir, profile, comment)) return 1;
  }
  return 0;
}
