// The key of a run of the lodex program in the answer cache: the raw bytes
// of everything that can change its answer, made without parsing a single
// option. The program makes it to write a record, and the front end, which
// has no C library, to find one: both make it here.
#pragma once

#include <linux/capability.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lodex::impl {

// Every environment variable a run of the program reads: lodex's own;
// CHARSET, by which GLib chooses the character set of the help text; and
// the dynamic loader's LD_LIBRARY_PATH and LD_PRELOAD, which choose the
// GLib and libc the program loads (a library preloaded under GLib's name
// takes its place). Their files are inputs of a record, but only those
// loaded: a run that would load others is another question. LD_PRELOAD
// stays last (kKeyPreload).
inline constexpr const char* kKeyEnvironment[] = {
    "LODEX_DEBUG_SPEW",          "LODEX_PATH",       "LODEX_LIBDIR",      "LODEX_SYSROOT_DIR",
    "LODEX_TOP_BUILD_DIR",       "LODEX_DISABLE_UNINSTALLED", "LODEX_LOG", "LODEX_SYSTEM_INCLUDE_PATH",
    "C_INCLUDE_PATH",            "CPLUS_INCLUDE_PATH", "LODEX_ALLOW_SYSTEM_CFLAGS", "LODEX_SYSTEM_LIBRARY_PATH",
    "LODEX_ALLOW_SYSTEM_LIBS",   "LODEX_TARGET",     "LODEX_TARGET_PATH", "CHARSET",
    "LD_LIBRARY_PATH",           "LD_PRELOAD",
};
inline constexpr size_t kKeyEnvironmentCount = sizeof kKeyEnvironment / sizeof kKeyEnvironment[0];
inline constexpr size_t kKeyPreload = kKeyEnvironmentCount - 1;

// The credentials a run reads files with: a file the run may not read is
// not there for it (its package is not found), so that a run under another
// group, with other supplementary groups or other capabilities (root's
// without the one to read any file) may give another answer.
struct KeyCredentials {
  static constexpr uint32_t kMaxGroups = 256;  // a run in more groups has no key
  uint32_t user = 0;                           // the effective user and group
  uint32_t group = 0;
  uint32_t capabilities[2] = {0, 0};           // the effective set
  uint32_t group_count = 0;
  gid_t groups[kMaxGroups];                    // the supplementary groups, as the kernel lists them
};

// Fills in the credentials of a process of that effective user and group
// from the system's calls, getgroups(size, list) and capget(header, data),
// which give what the kernel gives (a negative result on failure). False
// when they fail.
template <typename GetGroups, typename CapGet>
bool fill_credentials(KeyCredentials& credentials, uint32_t user, uint32_t group, GetGroups getgroups,
                      CapGet capget) {
  credentials.user = user;
  credentials.group = group;
  const long count = getgroups(static_cast<int>(KeyCredentials::kMaxGroups), credentials.groups);
  if (count < 0) return false;
  credentials.group_count = static_cast<uint32_t>(count);
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (capget(&header, data) != 0) return false;
  credentials.capabilities[0] = data[0].effective;
  credentials.capabilities[1] = data[1].effective;
  return true;
}

// Calls each(name, size) for every name of a list of libraries to preload,
// split as the dynamic loader splits LD_PRELOAD: at ':' and ' ', the empty
// names left out (valgrind leaves one when it hands the variable on to a
// program it runs, so that the front end and the program would otherwise
// see two values of one list).
template <typename Each>
void for_each_preload_name(const char* list, Each each) {
  const auto separator = [](char c) { return c == ':' || c == ' '; };
  while (*list != '\0') {
    while (separator(*list)) ++list;
    const char* start = list;
    while (*list != '\0' && !separator(*list)) ++list;
    if (list != start) each(start, static_cast<size_t>(list - start));
  }
}

// The value of an environment entry NAME=VALUE of that name; null for an
// entry of another name.
inline const char* value_if_named(const char* entry, const char* name) {
  while (*name != '\0' && *entry == *name) ++entry, ++name;
  return *name == '\0' && *entry == '=' ? entry + 1 : nullptr;
}

// The decimal digits of value, written backwards so that they end at end;
// gives the first.
inline char* decimal_digits(unsigned value, char* end) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

// The values of the variables above in the environment, in their order
// (null for one that is unset): each as getenv finds it, the first entry of
// its name. One pass over the environment.
inline void key_environment_values(const char* const* envp, const char* values[kKeyEnvironmentCount]) {
  for (size_t i = 0; i < kKeyEnvironmentCount; ++i) values[i] = nullptr;
  for (; *envp != nullptr; ++envp) {
    const char* entry = *envp;
    if (entry[0] != 'L' && entry[0] != 'C') continue;
    for (size_t i = 0; i < kKeyEnvironmentCount; ++i) {
      const char* value = value_if_named(entry, kKeyEnvironment[i]);
      if (value == nullptr) continue;
      if (values[i] == nullptr) values[i] = value;
      break;
    }
  }
}

// Writes the key to the sink (anything with append(const char*, size_t)):
// the build's identity, the credentials, the working directory, every
// argument (the program's name first, whole) and, for each variable above,
// whether it is set and its value (values as key_environment_values gives
// them; the preload list's names joined by ':'). Each run of bytes goes
// with its length before it, and each number (a length too) is four bytes,
// little-endian.
template <typename Sink>
void write_run_key(Sink& sink, std::string_view build_id, const KeyCredentials& credentials, std::string_view cwd,
                   int argc, const char* const* argv, const char* const values[kKeyEnvironmentCount]) {
  const auto number = [&sink](size_t value) {
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    sink.append(bytes, 4);
  };
  const auto bytes = [&sink, &number](const char* data, size_t size) {
    number(size);
    sink.append(data, size);
  };
  const auto preload_list = [&sink, &number](const char* list) {
    size_t size = 0;
    for_each_preload_name(list, [&size](const char*, size_t name_size) { size += (size != 0) + name_size; });
    number(size);
    bool first = true;
    for_each_preload_name(list, [&sink, &first](const char* name, size_t name_size) {
      if (!first) sink.append(":", 1);
      first = false;
      sink.append(name, name_size);
    });
  };
  const auto text = [&bytes](const char* value) { bytes(value, strlen(value)); };
  sink.append("lodex-key-2", 12);  // with its terminating zero
  bytes(build_id.data(), build_id.size());
  const uint32_t group_count = credentials.group_count < KeyCredentials::kMaxGroups ? credentials.group_count
                                                                                    : KeyCredentials::kMaxGroups;
  number(credentials.user);
  number(credentials.group);
  number(credentials.capabilities[0]);
  number(credentials.capabilities[1]);
  number(group_count);
  for (uint32_t i = 0; i < group_count; ++i) number(credentials.groups[i]);
  bytes(cwd.data(), cwd.size());
  char digits[12];
  char* const end = digits + sizeof digits;
  const char* first = decimal_digits(argc > 0 ? static_cast<unsigned>(argc) : 0, end);
  bytes(first, static_cast<size_t>(end - first));
  for (int i = 0; i < argc; ++i) text(argv[i]);
  for (size_t i = 0; i < kKeyEnvironmentCount; ++i) {
    sink.append(values[i] != nullptr ? "\1" : "\0", 1);
    if (values[i] == nullptr) continue;
    if (i == kKeyPreload)
      preload_list(values[i]);
    else
      text(values[i]);
  }
}

// The key as a string.
std::string run_key(std::string_view build_id, const KeyCredentials& credentials, std::string_view cwd, int argc,
                    const char* const* argv, const char* const values[kKeyEnvironmentCount]);

// This process's credentials, as the system tells them; false when it
// cannot tell them all (or the process is in more groups than a key holds).
bool process_credentials(KeyCredentials& credentials);

// The GNU build id of the program this process runs (the linker's note);
// empty when it has none.
std::string program_build_id();

}  // namespace lodex::impl
