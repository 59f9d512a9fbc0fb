/*
 * Gathers what the program itself puts into a run's key: its credentials, its build id and the key
 * as a string. The layout comes from write_run_key and the credential rules from fill_credentials;
 * the code here supplies a string sink and the system's calls. The build id is read from the
 * program's own loaded image, so no file is opened for it.
 */
#include "cache_key.h"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>


namespace lodex::impl {

namespace {

struct StringSink {
  std::string& key;
  void append(const char* data, size_t size) { key.append(data, size); }
};

}  // namespace

std::string run_key(std::string_view build_id, const KeyCredentials& credentials, std::string_view cwd, int argc,
                    const char* const* argv, const char* const values[kKeyEnvironmentCount]) {
  std::string key;
  StringSink sink{key};
  write_run_key(sink, build_id, credentials, cwd, argc, argv, values);
  return key;
}

bool process_credentials(KeyCredentials& credentials) {
  // The effective user and group as the kernel told them at the start, as
  // the front end takes them (the program changes neither).
  return fill_credentials(
      credentials, static_cast<uint32_t>(getauxval(AT_EUID)), static_cast<uint32_t>(getauxval(AT_EGID)),
      [](int size, gid_t* groups) { return getgroups(size, groups); },
      [](__user_cap_header_struct* header, __user_cap_data_struct* data) {
        // Called by number, as the C library's headers declare no capget.
        return syscall(SYS_capget, header, data);
      });
}

namespace {

// The first object dl_iterate_phdr reports is the program itself.
int find_build_id(struct dl_phdr_info* info, size_t, void* data) {
  std::string& id = *static_cast<std::string*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_NOTE) continue;
    // Segment addresses are relative to where the object was loaded, so dlpi_addr is added.
    const char* note = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
    const char* end = note + header.p_memsz;
    while (note + sizeof(ElfW(Nhdr)) <= end) {
      ElfW(Nhdr) nhdr;
      // Copied out, so the header is read without relying on the note's alignment.
      memcpy(&nhdr, note, sizeof nhdr);
      const char* name = note + sizeof nhdr;
      // Name and descriptor are each padded to four bytes: a size of 5 takes 8, a size of 20 stays
      // 20.
      const char* desc = name + ((nhdr.n_namesz + 3) & ~3u);
      const char* next = desc + ((nhdr.n_descsz + 3) & ~3u);
      // A note reaching past its segment ends this segment's scan before its name or descriptor is
      // read.
      if (next > end) break;
      // The four bytes include the name's terminating zero.
      if (nhdr.n_type == NT_GNU_BUILD_ID && nhdr.n_namesz == 4 && memcmp(name, "GNU", 4) == 0) {
        id.assign(desc, nhdr.n_descsz);
        return 1;
      }
      note = next;
    }
  }
  // Nonzero stops the iteration even without a match, so a shared library's id is never taken for
  // the program's.
  return 1;
}

}  // namespace

std::string program_build_id() {
  std::string id;
  dl_iterate_phdr(find_build_id, &id);
  return id;
}

}  // namespace lodex::impl
