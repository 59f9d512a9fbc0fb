// The lodex program proper: one run of the library, written to the
// process's standard output and standard error. Named TRIPLET-lodex (a
// link), it answers for that target, unless LODEX_TARGET names another.
// The front end (lodex.cc) runs it, with the arguments and environment it
// was given, for every run it cannot answer from the answer cache; with a
// cache directory, a run whose output its inputs alone make leaves a record
// of it there.
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <lodex/lodex.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <new>
#include <vector>

#include "api/model_access.h"
#include "base/answer_cache_dir.h"
#include "base/answer_record.h"
#include "base/hex.h"
#include "base/io.h"
#include "cache_key.h"
#include "client/program_name.h"
#include "front_end.h"

namespace {

struct Streams {
  bool closed[3] = {false, false, false};  // closed when the program started
  bool out_failed = false;
  bool err_failed = false;
  bool record_lost = false;
  // What the run wrote, in order, for a record; null when none is kept.
  lodex::impl::AnswerRecord* record = nullptr;
};

// A descriptor from 0 to 2 that was closed is opened on /dev/null, so that no
// file the run opens takes its place; the run still finds it closed.
void hold_standard_descriptors(Streams& streams) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    streams.closed[fd] = true;
    open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // takes the lowest free descriptor: fd
  }
}

int write_stream(void* context, int stream, const char* data, size_t length) {
  Streams& streams = *static_cast<Streams*>(context);
  const int fd = stream == LODEX_STDOUT ? 1 : 2;
  int error = 0;
  if (streams.closed[fd]) {
    error = EBADF;
  } else if (!lodex::impl::write_all(lodex::impl::system_io(), fd, std::string_view(data, length))) {
    error = errno;  // ENOSPC for a write that made no progress
  }
  if (error != 0) (fd == 1 ? streams.out_failed : streams.err_failed) = true;
  if (streams.record && error == 0) {
    const auto kind = fd == 1 ? lodex::impl::RecordStream::out : lodex::impl::RecordStream::err;
    std::vector<lodex::impl::RecordPiece>& pieces = streams.record->pieces;
    try {
      if (!pieces.empty() && pieces.back().stream == kind)
        pieces.back().bytes.append(data, length);
      else
        pieces.push_back({kind, std::string(data, length)});
    } catch (const std::bad_alloc&) {
      streams.record = nullptr;  // no record of this run, then
      streams.record_lost = true;
    }
  }
  return error;
}

void say(const char* text) {
  const ssize_t ignored = write(2, text, strlen(text));
  (void)ignored;
}

// Notes the libraries whose texts a run may print besides lodex's own:
// GLib's (an option it refuses, the help) and libc's (the text of an
// error). A new version of either makes every record a miss.
int note_text_library(struct dl_phdr_info* info, size_t, void* data) {
  const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
  if (name.find("/libglib-2.0.so") != std::string_view::npos || name.find("/libc.so") != std::string_view::npos) {
    auto& stamps = *static_cast<lodex::impl::AnswerStamps*>(data);
    stamps.note(std::string(name), lodex::impl::stamp_of(lodex::impl::system_io(), std::string(name)));
  }
  return 0;
}

// The answer cache as a run finds it: the directory, when it may be used,
// and the run's key there.
struct Cache {
  const char* given = nullptr;  // LODEX_CACHE_DIR
  lodex::impl::CacheDir dir;
  std::string key;
  std::string record_name;
  uint64_t max_bytes = 0;
  bool recording() const { return dir.usable() && !key.empty(); }
};

// A run with a closed standard descriptor keeps no record (the cache's
// files would take the descriptor).
Cache open_cache(int argc, char** argv, const Streams& streams) {
  Cache cache;
  const char* path = getenv("LODEX_CACHE_DIR");
  if (path == nullptr || *path == '\0' || streams.closed[0] || streams.closed[1] || streams.closed[2]) return cache;
  cache.given = path;
  cache.dir = lodex::impl::CacheDir::open(path);
  const std::string build_id = lodex::impl::program_build_id();
  char cwd[4096];
  lodex::impl::KeyCredentials credentials;
  if (!cache.dir.usable() || build_id.empty() || getcwd(cwd, sizeof cwd) == nullptr ||
      !lodex::impl::process_credentials(credentials))
    return cache;
  const char* values[lodex::impl::kKeyEnvironmentCount];
  lodex::impl::key_environment_values(environ, values);
  cache.key = lodex::impl::run_key(build_id, credentials, cwd, argc, argv, values);
  cache.record_name = lodex::impl::record_name(cache.key);
  cache.max_bytes = lodex::impl::cache_max_bytes(getenv("LODEX_CACHE_MAX"));
  return cache;
}

// Keeps the record of a run that completed, when every stamp it rests on
// is old enough to prove a later change. A record that cannot be written is
// no failure of the run.
void keep_record(const Cache& cache, lodex::impl::AnswerStamps& stamps, lodex::impl::AnswerRecord& record,
                 int status) {
  using namespace lodex::impl;
  // The program's file, by the name it was run as (stat follows a link; a
  // relative name is the working directory's, which is in the key).
  const char* self = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (self == nullptr || *self == '\0') return;
  const std::string program(self);
  stamps.note(program, stamp_of(system_io(), program));
  dl_iterate_phdr(note_text_library, &stamps);
  if (!stamps.trusted || !stamps.reproducible) return;
  record.key = cache.key;
  record.inputs = std::move(stamps.inputs);
  record.status = status;
  cache.dir.write(cache.record_name, encode_record(record), cache.max_bytes);
}

// The text of an error that ended a run the front end answered from the
// cache, as the run itself tells it.
int report_for_front_end(char** argv) {
  const int error = atoi(argv[3]);
  say(strcmp(argv[2], "close") == 0 ? "Failed to close standard output: " : "Failed to write standard output: ");
  say(strerror(error));
  say("\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[0], lodex::front_end::kFrontEndReport) == 0 &&
      argv[1] == lodex::impl::hex_string(lodex::impl::program_build_id()))
    return report_for_front_end(argv);
  Streams streams;
  hold_standard_descriptors(streams);
  lodex_client* client = lodex_client_new();
  if (client == nullptr) {
    say("Out of memory\n");
    return 1;
  }
  // One run: nothing to keep for a next one.
  lodex_client_set_reuse(client, 0);
  // TRIPLET-lodex answers for that target, unless LODEX_TARGET names one.
  if (const std::optional<std::string> target = lodex::impl::target_of_program_run(argc, argv, "lodex"))
    lodex_client_set_target(client, target->c_str());

  const Cache cache = open_cache(argc, argv, streams);
  const bool recording = cache.recording();
  lodex::impl::AnswerStamps stamps;
  lodex::impl::AnswerRecord record;
  if (recording) {
    stamps.inputs.reserve(64, 64 * 64);  // room enough for most questions at once
    lodex::impl::set_client_answer_stamps(client, &stamps);
    streams.record = &record;
  }
  if (!cache.dir.refusal().empty())
    lodex::impl::set_client_trace_note(
        client, std::string("LODEX_CACHE_DIR '") + cache.given + "' is not used: " + cache.dir.refusal() + "\n");

  int status = lodex_run_to(client, argc, argv, write_stream, &streams);
  lodex_client_free(client);
  bool keep = recording && status >= 0 && !streams.out_failed && !streams.err_failed && !streams.record_lost;
  if (status < 0) {
    if (status == LODEX_ERROR_NOMEM) {
      say("Out of memory\n");
    } else {
      say("lodex: ");
      say(lodex_strerror(status));
      say("\n");
    }
    status = 1;
  }
  // Written data can still be lost when the descriptor is closed (on a
  // network file system, say).
  if (!streams.closed[1] && !streams.out_failed && close(1) != 0 && errno != EINTR) {
    const int error = errno;
    say("Failed to close standard output: ");
    say(strerror(error));
    say("\n");
    status = 1;
    keep = false;
  }
  if (keep) {
    try {
      keep_record(cache, stamps, record, status);
    } catch (const std::bad_alloc&) {
      // No record, then; the answer stands.
    }
  }
  return status;
}
