#include "cache_key.h"

#include <elf.h>
#include <link.h>

#include <cstdlib>
#include <cstring>

#include "base/answer_record.h"

namespace lodex::impl {

const char* const kKeyEnvironment[] = {
    "LODEX_DEBUG_SPEW",          "LODEX_PATH",       "LODEX_LIBDIR",      "LODEX_SYSROOT_DIR",
    "LODEX_TOP_BUILD_DIR",       "LODEX_DISABLE_UNINSTALLED", "LODEX_LOG", "LODEX_SYSTEM_INCLUDE_PATH",
    "C_INCLUDE_PATH",            "CPLUS_INCLUDE_PATH", "LODEX_ALLOW_SYSTEM_CFLAGS", "LODEX_SYSTEM_LIBRARY_PATH",
    "LODEX_ALLOW_SYSTEM_LIBS",   "LODEX_TARGET",     "LODEX_TARGET_PATH", "CHARSET",
};
const size_t kKeyEnvironmentCount = sizeof kKeyEnvironment / sizeof kKeyEnvironment[0];

std::string run_key(std::string_view build_id, std::string_view cwd, int argc, const char* const* argv,
                    VariableLookup lookup, void* context) {
  std::string key("lodex-key-1", 12);  // with its terminating zero
  key_append(key, build_id);
  key_append(key, cwd);
  key_append(key, std::to_string(argc));
  for (int i = 0; i < argc; ++i) key_append(key, argv[i]);
  for (size_t i = 0; i < kKeyEnvironmentCount; ++i) {
    const char* value = lookup(kKeyEnvironment[i], context);
    key_append_flag(key, value != nullptr);
    if (value) key_append(key, value);
  }
  return key;
}

namespace {

// The first object dl_iterate_phdr reports is the program itself.
int find_build_id(struct dl_phdr_info* info, size_t, void* data) {
  std::string& id = *static_cast<std::string*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_NOTE) continue;
    const char* note = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
    const char* end = note + header.p_memsz;
    while (note + sizeof(ElfW(Nhdr)) <= end) {
      ElfW(Nhdr) nhdr;
      memcpy(&nhdr, note, sizeof nhdr);
      const char* name = note + sizeof nhdr;
      const char* desc = name + ((nhdr.n_namesz + 3) & ~3u);
      const char* next = desc + ((nhdr.n_descsz + 3) & ~3u);
      if (next > end) break;
      if (nhdr.n_type == NT_GNU_BUILD_ID && nhdr.n_namesz == 4 && memcmp(name, "GNU", 4) == 0) {
        id.assign(desc, nhdr.n_descsz);
        return 1;
      }
      note = next;
    }
  }
  return 1;
}

}  // namespace

std::string program_build_id() {
  std::string id;
  dl_iterate_phdr(find_build_id, &id);
  return id;
}

}  // namespace lodex::impl
