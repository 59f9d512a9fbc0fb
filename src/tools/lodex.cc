// The lodex program: one run of the library, written to the process's
// standard output and standard error. Named TRIPLET-lodex (a link), it
// answers for that target, unless LODEX_TARGET names another.
#include <fcntl.h>
#include <lodex/lodex.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/io.h"
#include "client/program_name.h"

namespace {

struct Streams {
  bool closed[3] = {false, false, false};  // closed when the program started
  bool out_failed = false;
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
  if (error != 0 && fd == 1) streams.out_failed = true;
  return error;
}

void say(const char* text) {
  const ssize_t ignored = write(2, text, strlen(text));
  (void)ignored;
}

}  // namespace

int main(int argc, char** argv) {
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
  int status = lodex_run_to(client, argc, argv, write_stream, &streams);
  lodex_client_free(client);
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
  }
  return status;
}
