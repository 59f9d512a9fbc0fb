/* The least work a cache hit needs: a static program (no dynamic loader, no
 * library loaded) that makes the calls a hit makes and prints one record.
 *
 *   hit_floor RECORD [ARG...]
 *
 * It builds a key as a hit does (its build id, its credentials with the
 * supplementary groups and effective capabilities asked of the kernel, the
 * working directory, its arguments and the variables a key holds), opens RECORD's directory and
 * checks it (its descriptor, 3 or more, tells that the standard ones are
 * open; its owner is compared with the user the kernel told at the start),
 * opens the record in it and reads it in one read of its size (on the stack
 * when it is small, as a hit does), checks its header and the checksum of
 * its body (as the records compute it), compares the recorded key with its
 * own, stats every input the record lists and compares the stamps, then
 * writes the recorded chunks to standard output and standard error, closes
 * standard output and exits with the recorded status (leaving the other
 * descriptors to the exit, as a hit does). What a hit compares is
 * compared, but a difference changes nothing (its key is not lodex's:
 * another build id, other arguments); a record it cannot read ends it with
 * status 125. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { HEADER = 32 };

static const char *const key_variables[] = {
    "LODEX_DEBUG_SPEW", "LODEX_PATH", "LODEX_LIBDIR", "LODEX_SYSROOT_DIR", "LODEX_TOP_BUILD_DIR",
    "LODEX_DISABLE_UNINSTALLED", "LODEX_LOG", "LODEX_SYSTEM_INCLUDE_PATH", "C_INCLUDE_PATH",
    "CPLUS_INCLUDE_PATH", "LODEX_ALLOW_SYSTEM_CFLAGS", "LODEX_SYSTEM_LIBRARY_PATH",
    "LODEX_ALLOW_SYSTEM_LIBS", "LODEX_TARGET", "LODEX_TARGET_PATH", "CHARSET",
    "LD_LIBRARY_PATH", "LD_PRELOAD"};

/* A key starts in room on the stack and moves to the heap when it outgrows
 * it. */
struct key {
  char *bytes;
  size_t length, capacity;
  int on_heap;
};

static void put(struct key *key, const void *data, size_t length) {
  if (key->length + length > key->capacity) {
    key->capacity = (key->length + length) * 2;
    char *grown = key->on_heap ? realloc(key->bytes, key->capacity) : malloc(key->capacity);
    if (!grown) _exit(125);
    if (!key->on_heap) memcpy(grown, key->bytes, key->length);
    key->bytes = grown;
    key->on_heap = 1;
  }
  memcpy(key->bytes + key->length, data, length);
  key->length += length;
}

static void put_u32(struct key *key, uint32_t value) { put(key, &value, 4); }

static void put_text(struct key *key, const char *text) {
  const size_t length = strlen(text);
  put_u32(key, (uint32_t)length);
  put(key, text, length);
}

struct build_id {
  const unsigned char *bytes;
  size_t length;
};

static int find_build_id(struct dl_phdr_info *info, size_t size, void *data) {
  (void)size;
  struct build_id *id = data;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type != PT_NOTE) continue;
    const unsigned char *note = (const unsigned char *)(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    const unsigned char *end = note + info->dlpi_phdr[i].p_memsz;
    while (note + sizeof(ElfW(Nhdr)) <= end) {
      const ElfW(Nhdr) *header = (const ElfW(Nhdr) *)note;
      const unsigned char *name = note + sizeof *header;
      const unsigned char *desc = name + ((header->n_namesz + 3) & ~3u);
      if (header->n_type == NT_GNU_BUILD_ID && header->n_namesz == 4 && memcmp(name, "GNU", 4) == 0) {
        id->bytes = desc;
        id->length = header->n_descsz;
        return 1;
      }
      note = desc + ((header->n_descsz + 3) & ~3u);
    }
  }
  return 1;  /* the program itself comes first */
}

static void build_key(struct key *key, int argc, char **argv) {
  put(key, "lodex-key-2", 12);
  struct build_id id = {NULL, 0};
  dl_iterate_phdr(find_build_id, &id);
  put_u32(key, (uint32_t)id.length);
  if (id.length) put(key, id.bytes, id.length);
  gid_t groups[256];
  const int group_count = getgroups(256, groups);
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct data[2] = {{0, 0, 0}, {0, 0, 0}};
  syscall(SYS_capget, &header, data);
  put_u32(key, (uint32_t)getauxval(AT_EUID));
  put_u32(key, (uint32_t)getauxval(AT_EGID));
  put_u32(key, data[0].effective);
  put_u32(key, data[1].effective);
  put_u32(key, group_count > 0 ? (uint32_t)group_count : 0);
  for (int i = 0; i < group_count; ++i) put_u32(key, groups[i]);
  char cwd[4096];
  put_text(key, getcwd(cwd, sizeof cwd) ? cwd : "");
  char count[16];
  snprintf(count, sizeof count, "%d", argc);
  put_text(key, count);
  for (int i = 0; i < argc; ++i) put_text(key, argv[i]);
  for (size_t i = 0; i < sizeof key_variables / sizeof key_variables[0]; ++i) {
    const char *value = getenv(key_variables[i]);
    put(key, value ? "\1" : "\0", 1);
    if (value) put_text(key, value);
  }
}

/* The body's checksum, as the records have it: eight bytes at a step. */
static uint64_t checksum_of(const unsigned char *data, size_t length) {
  uint64_t hash = 0x243f6a8885a308d3ull ^ length;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    memcpy(&word, data + i, 8);
    hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
    hash ^= hash >> 29;
  }
  for (; i < length; ++i) hash = (hash ^ data[i]) * 0x100000001b3ull;
  return hash ^ (hash >> 32);
}

struct reader {
  const unsigned char *at, *end;
};

static int take(struct reader *in, void *out, size_t length) {
  if ((size_t)(in->end - in->at) < length) return 0;
  memcpy(out, in->at, length);
  in->at += length;
  return 1;
}

static int write_all(int fd, const unsigned char *data, size_t length) {
  while (length) {
    const ssize_t n = write(fd, data, length);
    if (n <= 0) return 0;
    data += n;
    length -= (size_t)n;
  }
  return 1;
}

int main(int argc, char **argv) {
  if (argc < 2) return 125;
  char key_room[1024];
  struct key key = {key_room, 0, sizeof key_room, 0};
  build_key(&key, argc - 1, argv + 1);

  /* The directory, as a hit opens and checks it, then the record in it. */
  char *path = argv[1];
  char *slash = strrchr(path, '/');
  if (!slash) return 125;
  *slash = '\0';
  const int dir = open(path[0] ? path : "/", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  /* A hit is only for a run whose standard descriptors are open. */
  if (dir <= 2 || fstat(dir, &info) != 0 || !S_ISDIR(info.st_mode)) return 125;
  unsigned same = info.st_uid == (uid_t)getauxval(AT_EUID) && (info.st_mode & 022) == 0;
  const int fd = openat(dir, slash + 1, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < HEADER) return 125;
  const size_t size = (size_t)info.st_size;
  unsigned char record_room[16384];
  unsigned char *record = size <= sizeof record_room ? record_room : malloc(size);
  if (!record || read(fd, record, size) != (ssize_t)size) return 125;

  uint32_t version;
  uint64_t body_length, checksum;
  memcpy(&version, record + 8, 4);
  memcpy(&body_length, record + 16, 8);
  memcpy(&checksum, record + 24, 8);
  if (memcmp(record, "LXCACHE1", 8) != 0 || version != 1 || body_length != size - HEADER) return 125;
  same &= checksum_of(record + HEADER, size - HEADER) == checksum;

  struct reader in = {record + HEADER, record + size};
  uint32_t length, count;
  if (!take(&in, &length, 4) || (size_t)(in.end - in.at) < length) return 125;
  same &= length == key.length && memcmp(in.at, key.bytes, length) == 0;
  in.at += length;

  /* Every input: its stat (following links) against the recorded one. */
  if (!take(&in, &count, 4)) return 125;
  for (uint32_t i = 0; i < count; ++i) {
    char name[4096];
    struct {
      int32_t error;
      uint64_t dev, ino;
      uint32_t mode, uid, gid;
      int64_t size, mtime_ns, ctime_ns;
    } stamp;
    if (!take(&in, &length, 4) || length >= sizeof name || !take(&in, name, length)) return 125;
    name[length] = '\0';
    if (!take(&in, &stamp.error, 4) || !take(&in, &stamp.dev, 8) || !take(&in, &stamp.ino, 8) ||
        !take(&in, &stamp.mode, 4) || !take(&in, &stamp.uid, 4) || !take(&in, &stamp.gid, 4) ||
        !take(&in, &stamp.size, 8) || !take(&in, &stamp.mtime_ns, 8) || !take(&in, &stamp.ctime_ns, 8))
      return 125;
    if (stat(name, &info) != 0) {
      same &= stamp.error == errno;
      continue;
    }
    same &= stamp.error == 0 && stamp.dev == info.st_dev && stamp.ino == info.st_ino &&
            stamp.mode == info.st_mode && stamp.uid == info.st_uid && stamp.gid == info.st_gid &&
            stamp.size == info.st_size &&
            stamp.mtime_ns == (int64_t)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec &&
            stamp.ctime_ns == (int64_t)info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
  }

  /* The recorded output, then the recorded status. */
  if (!take(&in, &count, 4)) return 125;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char stream;
    if (!take(&in, &stream, 1) || !take(&in, &length, 4) || (size_t)(in.end - in.at) < length) return 125;
    write_all(stream == 1 ? 1 : 2, in.at, length);
    in.at += length;
  }
  int32_t status;
  if (!take(&in, &status, 4)) return 125;
  volatile unsigned compared = same; /* what was compared counts */
  (void)compared;
  close(1); /* as a hit does, to tell a failed write */
  return status;
}
