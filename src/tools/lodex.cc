// The lodex program's front end. With LODEX_CACHE_DIR naming a directory it
// may trust, it answers a run that a record there holds, if every input the
// record rests on is as it was, by printing what the run printed. It has no
// library at all where it makes its own system calls (front_end_system.h),
// so that a hit costs a process, the key, one read and a stat per input.
// Any other run it hands to the program proper (lodex_program.cc) by exec,
// with the arguments and environment it was given: the program answers
// and, where it can, leaves a record for the next time.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/answer_cache_dir.h"
#include "base/answer_record.h"
#include "cache_key.h"
#include "front_end.h"
#include "front_end_program_id.h"
#include "front_end_system.h"

namespace lodex::front_end {

namespace {

using lodex::impl::FileStamp;

constexpr size_t kPathSize = 4096;
// A key up to this size is made on the stack; a longer one (a run with
// very many arguments) in fresh memory.
constexpr size_t kKeyOnStack = 1024;
// So is a record up to this size read there.
constexpr size_t kRecordOnStack = 16 * 1024;
// What a hit writes goes into one room on the stack, each thing right after
// the one before, so that it touches as few of the stack's pages as it can
// (each new one is a page fault): the cache directory's name (or the working
// directory, which takes its place), the key, the record, and the name of
// each input as it is looked at.
constexpr size_t kRoomSize = kPathSize + kKeyOnStack + kRecordOnStack + kPathSize;

constexpr char kProgramBuildId[] = LODEX_PROGRAM_BUILD_ID;

// The program proper's build id, as the build wrote it into the front end:
// read from those bytes wherever it is used, never copied into code, so
// that the file holds it in one place.
std::string_view program_build_id() {
  const char* id = kProgramBuildId;
  __asm__("" : "+r"(id));
  return std::string_view(id, sizeof kProgramBuildId - 1);
}

// The environment variable's value, as getenv would give it.
const char* variable(char** envp, const char* name) {
  for (char** entry = envp; *entry != nullptr; ++entry)
    if (const char* value = lodex::impl::value_if_named(*entry, name)) return value;
  return nullptr;
}

// 0, or the error of a write that failed (ENOSPC for one that made no
// progress).
int write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const long written = sys_write(fd, data, size);
    if (written == -EINTR) continue;
    if (written < 0) return static_cast<int>(-written);
    if (written == 0) return ENOSPC;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}
void say(const char* text) { write_all(2, text, strlen(text)); }

// A number as a C string of decimal digits, written backwards from the end
// of a buffer of 12; gives the first digit.
char* decimal(unsigned value, char* end) {
  *--end = '\0';
  return lodex::impl::decimal_digits(value, end);
}

[[noreturn]] void cannot_run(const char* path, int error) {
  char number[12];
  say("lodex: cannot run the program: ");
  say(path);
  say(" (error ");
  say(decimal(static_cast<unsigned>(error), number + sizeof number));
  say(")\n");
  sys_exit(1);
}

int stat_path(const char* path, struct stat* info) {
  const long result = sys_fstatat(AT_FDCWD, path, info, 0);
  return result < 0 ? static_cast<int>(-result) : 0;
}

// The cache directory when it may be trusted, as the program's CacheDir
// tells it; -1 otherwise (or when it is missing: the program makes it). It
// is the front end's first descriptor, so it is 3 or more only when 0 to 2
// are all open: a run with one of them closed is the program's, which
// knows what such a run prints (and a record's file would take the
// descriptor).
int open_cache_dir(const char* given, uid_t user, char (&path)[kRoomSize]) {
  size_t length = strlen(given);
  if (length >= kPathSize) return -1;
  memcpy(path, given, length);
  // A trailing slash would make open follow a link in the last place.
  while (length > 1 && path[length - 1] == '/') --length;
  path[length] = '\0';
  const long fd = sys_openat(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fd <= 2 || sys_fstatat(static_cast<int>(fd), "", &info, AT_EMPTY_PATH) != 0 ||
      lodex::impl::cache_dir_fault(info, user) != nullptr) {
    sys_close(static_cast<int>(fd));
    return -1;
  }
  return static_cast<int>(fd);
}

// The key, made into room of the given capacity; one that does not fit is
// only counted (size is then its whole length).
struct KeyBuffer {
  char* bytes;
  size_t capacity;
  size_t size = 0;
  void append(const char* data, size_t length) {
    if (size + length <= capacity) memcpy(bytes + size, data, length);
    size += length;
  }
  bool whole() const { return size <= capacity; }
};

// The whole file of the record, in the room given when it fits there and
// in fresh memory otherwise; its size, or -1 when there is none (or it is
// no regular file, or cannot be read).
long read_record(int dir, const char* name, char* room, size_t room_size, const char** bytes) {
  const long fd = sys_openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // The descriptor is not closed: the front end exits, or execs the
  // program, which closes it (O_CLOEXEC), right after.
  struct stat info;
  if (sys_fstatat(static_cast<int>(fd), "", &info, AT_EMPTY_PATH) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > lodex::impl::kMaxRecordSize)
    return -1;
  const size_t wanted = static_cast<size_t>(info.st_size);
  char* data = room;
  if (wanted > room_size) {
    const long memory = sys_map_memory(wanted + 1);
    if (memory <= 0) return -1;
    data = reinterpret_cast<char*>(memory);
  }
  size_t got = 0;
  while (got < wanted) {
    const long n = sys_read(static_cast<int>(fd), data + got, wanted - got);
    if (n == -EINTR) continue;
    if (n <= 0) return -1;
    got += static_cast<size_t>(n);
  }
  *bytes = data;
  return static_cast<long>(wanted);
}

// Whether the record is the run's and all it rests on is unchanged (each
// input's name made a C string in the room given).
bool holds(const lodex::impl::RecordView& view, std::string_view key, char* room, size_t room_size) {
  if (view.key != key) return false;
  std::string_view inputs = view.inputs;
  for (uint32_t i = 0; i < view.input_count; ++i) {
    FileStamp stamp;
    const std::string_view path = lodex::impl::next_input(inputs, stamp);
    if (!lodex::impl::input_unchanged(path, stamp, stat_path, room, room_size)) return false;
  }
  return true;
}

// Runs the program at path; returns the error when it cannot. A file
// that is busy being written (a writer's descriptor a fork elsewhere still
// holds, for a moment) is tried again for a while.
long run_program_at(const char* path, char** argv, char** envp) {
  for (int attempt = 0;; ++attempt) {
    const long error = sys_execve(path, argv, envp);
    if (error != -ETXTBSY || attempt == 100) return error;
    const struct timespec pause = {0, 1000 * 1000};
    sys_nanosleep(&pause);
  }
}

// Runs the program proper from the front end's file at path (length
// bytes): where the build put it from the front end's own directory.
// Returns only when there is no such file there; a program there that
// cannot be run is told, and ends the run (another program is not run in
// its place).
void run_program_beside(char* path, size_t length, size_t size, char** argv, char** envp) {
  const size_t relative = strlen(LODEX_PROGRAM_FROM_FRONT_END);
  size_t dir = length;
  while (dir > 0 && path[dir - 1] != '/') --dir;
  if (dir + relative >= size) return;
  memcpy(path + dir, LODEX_PROGRAM_FROM_FRONT_END, relative + 1);
  const long error = run_program_at(path, argv, envp);
  if (error == -ENOENT || error == -ENOTDIR) return;
  cannot_run(path, -error);
}

// Runs the program proper beside the front end's file, so that a moved
// installation works; else where the build or the installation put it
// (for a copy of the front end elsewhere). The front end's file is the
// name it was run by when that is no link (a directory on the way may be
// one: the kernel takes ".." of where a link leads); otherwise what
// /proc/self/exe leads to, which costs far more to ask.
[[noreturn]] void run_program(char** argv, char** envp, const char* exec_name) {
  char path[kPathSize];
  struct stat info;
  const size_t named = exec_name ? strlen(exec_name) : 0;
  if (named > 0 && named < sizeof path && sys_fstatat(AT_FDCWD, exec_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(info.st_mode)) {
    memcpy(path, exec_name, named + 1);
    run_program_beside(path, named, sizeof path, argv, envp);
  } else {
    const long length = sys_readlink("/proc/self/exe", path, sizeof path);
    if (length > 0 && static_cast<size_t>(length) < sizeof path)
      run_program_beside(path, static_cast<size_t>(length), sizeof path, argv, envp);
  }
  cannot_run(LODEX_PROGRAM_INSTALLED, static_cast<int>(-run_program_at(LODEX_PROGRAM_INSTALLED, argv, envp)));
}

// The program proper tells what the front end cannot: the text of an
// error. It is told by arguments no run of lodex is given (its own build's
// identity among them).
[[noreturn]] void report_by_program(const char* what, int error, char** envp, const char* exec_name) {
  const std::string_view build_id = program_build_id();
  char id[2 * sizeof kProgramBuildId];
  lodex::impl::write_hex(build_id, id);
  id[2 * build_id.size()] = '\0';
  char number[12];
  char* digits = decimal(static_cast<unsigned>(error), number + sizeof number);
  char* arguments[] = {const_cast<char*>(kFrontEndReport), id, const_cast<char*>(what), digits, nullptr};
  run_program(arguments, envp, exec_name);
}

// Prints what the record holds, as the run printed it, and gives its
// status: a write that fails ends that stream, and is told at the end as
// the run tells it.
int replay(const lodex::impl::RecordView& view, char** envp, const char* exec_name) {
  std::string_view pieces = view.pieces;
  int out_error = 0;
  int err_error = 0;
  for (uint32_t i = 0; i < view.piece_count; ++i) {
    std::string_view bytes;
    if (lodex::impl::next_piece(pieces, bytes) == lodex::impl::RecordStream::out) {
      if (out_error == 0) out_error = write_all(1, bytes.data(), bytes.size());
    } else if (err_error == 0) {
      err_error = write_all(2, bytes.data(), bytes.size());
    }
  }
  if (out_error != 0) report_by_program("write", out_error, envp, exec_name);
  const long closed = sys_close(1);
  if (closed != 0 && closed != -EINTR) report_by_program("close", static_cast<int>(-closed), envp, exec_name);
  // A message that did not reach standard error fails the run, as it fails
  // the run that recorded it.
  return err_error != 0 ? 1 : view.status;
}

// The effective group, as the kernel told it at the start or as it tells it
// now.
uint32_t effective_group(const StartFacts& facts) {
  return static_cast<uint32_t>(facts.group >= 0 ? facts.group : sys_getegid());
}

}  // namespace

int run(int argc, char** argv, char** envp, const StartFacts& facts) {
  const char* exec_name = facts.exec_name;
  const char* dir_path = variable(envp, "LODEX_CACHE_DIR");
  if (dir_path != nullptr && *dir_path != '\0') {
    char room[kRoomSize];
    const uid_t user = static_cast<uid_t>(facts.user >= 0 ? facts.user : sys_geteuid());
    const int dir = open_cache_dir(dir_path, user, room);
    lodex::impl::KeyCredentials credentials;
    const bool told = dir >= 0 && lodex::impl::fill_credentials(credentials, user, effective_group(facts),
                                                                sys_getgroups, sys_capget);
    const long cwd_size = told ? sys_getcwd(room, kPathSize) : -1;
    if (cwd_size > 0) {
      const char* values[lodex::impl::kKeyEnvironmentCount];
      lodex::impl::key_environment_values(envp, values);
      const std::string_view wd(room, static_cast<size_t>(cwd_size - 1));
      char* next = room + cwd_size;
      KeyBuffer key{next, kKeyOnStack};
      lodex::impl::write_run_key(key, program_build_id(), credentials, wd, argc, argv, values);
      if (key.whole()) {
        next += key.size;
      } else {  // made again in fresh memory of its size
        const long memory = sys_map_memory(key.size);
        key = {memory > 0 ? reinterpret_cast<char*>(memory) : nullptr, memory > 0 ? key.size : 0};
        if (key.bytes != nullptr)
          lodex::impl::write_run_key(key, program_build_id(), credentials, wd, argc, argv, values);
      }
      char name[lodex::impl::kRecordNameSize];
      const char* bytes = nullptr;
      lodex::impl::RecordView view;
      if (key.bytes != nullptr && key.whole()) {
        const std::string_view key_bytes(key.bytes, key.size);
        lodex::impl::record_file_name(key_bytes, name);
        const long size = read_record(dir, name, next, kRecordOnStack, &bytes);
        if (bytes == next) next += size;
        if (size >= 0 && lodex::impl::decode_record(std::string_view(bytes, static_cast<size_t>(size)), view) &&
            holds(view, key_bytes, next, static_cast<size_t>(room + sizeof room - next)))
          return replay(view, envp, exec_name);
      }
    }
    if (dir >= 0) sys_close(dir);
  }
  run_program(argv, envp, exec_name);
}

}  // namespace lodex::front_end
