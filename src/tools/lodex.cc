// The lodex program's front end. With LODEX_CACHE_DIR naming a directory it
// may trust, it answers a run that a record there holds, if every input the
// record rests on is as it was, by printing what the run printed: libc is
// all it loads for that. Any other run it hands to the program proper, the
// module beside it (lodex_program.cc), which answers and, where it can,
// leaves a record for the next time.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/answer_cache_dir.h"
#include "base/answer_record.h"
#include "base/io.h"
#include "cache_key.h"
#include "program_entry.h"

namespace {

using lodex::impl::CacheDir;
using lodex::impl::FileStamp;

// 0, or the error of a write that failed (ENOSPC for one that made no
// progress).
int write_fully(int fd, std::string_view data) {
  return lodex::impl::write_all(lodex::impl::system_io(), fd, data) ? 0 : errno;
}

void say(std::string_view text) { write_fully(2, text); }

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// The module's file: where the build put it from the front end's own
// directory, so that a moved installation works; else where the build or
// the installation put it (for a copy of the program elsewhere).
std::string module_path() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    const std::string_view path(self, static_cast<size_t>(length));
    std::string beside = std::string(path.substr(0, path.rfind('/') + 1)) + LODEX_PROGRAM_MODULE;
    if (access(beside.c_str(), F_OK) == 0) return beside;
  }
  return LODEX_PROGRAM_MODULE_FALLBACK;
}

const char* process_getenv(const char* name, void*) { return getenv(name); }

// Prints what the record holds, as the run printed it, and gives its
// status: a write that fails ends that stream, and is told at the end as
// the run tells it.
int replay(const lodex::impl::RecordView& view) {
  std::string_view pieces = view.pieces;
  int out_error = 0;
  int err_error = 0;
  for (uint32_t i = 0; i < view.piece_count; ++i) {
    std::string_view bytes;
    if (lodex::impl::next_piece(pieces, bytes) == lodex::impl::RecordStream::out) {
      if (out_error == 0) out_error = write_fully(1, bytes);
    } else if (err_error == 0) {
      err_error = write_fully(2, bytes);
    }
  }
  // A message that did not reach standard error fails the run, as it fails
  // the run that recorded it.
  int status = err_error != 0 ? 1 : view.status;
  if (out_error != 0) {
    say("Failed to write standard output: ");
    say(strerror(out_error));
    say("\n");
    return 1;
  }
  if (close(1) != 0 && errno != EINTR) {
    const int error = errno;
    say("Failed to close standard output: ");
    say(strerror(error));
    say("\n");
    status = 1;
  }
  return status;
}

// Whether the record is the run's and all it rests on is unchanged.
bool holds(const lodex::impl::RecordView& view, const std::string& key) {
  if (view.key != key) return false;
  std::string_view inputs = view.inputs;
  for (uint32_t i = 0; i < view.input_count; ++i) {
    FileStamp stamp;
    const std::string_view path = lodex::impl::next_input(inputs, stamp);
    if (!lodex::impl::input_unchanged(path, stamp)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  lodex_program_cache cache = {-1, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr};
  CacheDir dir;
  std::string key, name;
  const char* dir_path = getenv("LODEX_CACHE_DIR");
  // A run with a closed standard descriptor is the module's: it knows what
  // such a run prints (and the cache's files would take the descriptor).
  if (dir_path != nullptr && *dir_path != '\0' && is_open(0) && is_open(1) && is_open(2)) {
    dir = CacheDir::open(dir_path);
    const std::string build_id = lodex::impl::program_build_id();
    char cwd[4096];
    if (dir.usable() && !build_id.empty() && getcwd(cwd, sizeof cwd) != nullptr) {
      key = lodex::impl::run_key(build_id, cwd, argc, argv, process_getenv, nullptr);
      name = lodex::impl::record_name(key);
      CacheDir::Bytes bytes;
      lodex::impl::RecordView view;
      if (dir.read(name, bytes) && lodex::impl::decode_record(bytes.view(), view) && holds(view, key))
        return replay(view);
      cache.dir_fd = dir.fd();
      cache.key = key.data();
      cache.key_length = key.size();
      cache.record_name = name.c_str();
      cache.max_bytes = lodex::impl::cache_max_bytes(getenv("LODEX_CACHE_MAX"));
    } else if (!dir.usable()) {
      cache.dir_path = dir_path;
      cache.refusal = dir.refusal().c_str();
    }
  }

  const std::string module = module_path();
  cache.module_path = module.c_str();
  void* handle = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
  lodex_program_main_fn run =
      handle ? reinterpret_cast<lodex_program_main_fn>(dlsym(handle, LODEX_PROGRAM_ENTRY)) : nullptr;
  if (run == nullptr) {
    const char* error = dlerror();
    say("lodex: cannot load the program: ");
    say(error ? error : module);
    say("\n");
    return 1;
  }
  return run(argc, argv, &cache);
}
