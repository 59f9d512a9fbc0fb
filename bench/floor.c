/* The least work an answer needs: stat and read (open, large reads, close)
 * exactly the package files a query reads, listed in a file; with --scan,
 * first scan every search directory and stat every .lx entry, as a lookup
 * that scans must. Linked against GLib as lodex is, so that both pay for
 * loading it.
 *
 *   floor [--scan] --files=LIST
 *
 * The search path is LODEX_PATH; LIST holds one path per line. */
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static size_t total;

static void scan_dir(const char *dir) {
  DIR *handle = opendir(dir);
  if (!handle) return;
  struct dirent *entry;
  while ((entry = readdir(handle)) != NULL) {
    size_t len = strlen(entry->d_name);
    if (len <= 3 || strcmp(entry->d_name + len - 3, ".lx") != 0) continue;
    char *path = g_strconcat(dir, "/", entry->d_name, NULL);
    struct stat info;
    if (stat(path, &info) == 0 && S_ISREG(info.st_mode)) total += (size_t)info.st_size;
    g_free(path);
  }
  closedir(handle);
}

static void read_file(const char *path, char **buffer, size_t *capacity) {
  struct stat info;
  if (stat(path, &info) != 0) return;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t want = (size_t)info.st_size + 1;
  if (want > *capacity) {
    *capacity = want * 2;
    *buffer = realloc(*buffer, *capacity);
  }
  ssize_t n;
  while ((n = read(fd, *buffer, *capacity)) > 0) total += (size_t)n;
  close(fd);
}

int main(int argc, char **argv) {
  int scan = 0;
  const char *list = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--scan") == 0) scan = 1;
    else if (strncmp(argv[i], "--files=", 8) == 0) list = argv[i] + 8;
  }
  if (scan) {
    const char *path = getenv("LODEX_PATH");
    gchar **dirs = g_strsplit(path ? path : "", ":", -1);
    for (gchar **dir = dirs; *dir; ++dir) scan_dir(*dir);
    g_strfreev(dirs);
  }
  if (list) {
    FILE *names = fopen(list, "r");
    if (!names) return 1;
    char line[4096];
    char *buffer = NULL;
    size_t capacity = 0;
    while (fgets(line, sizeof line, names)) {
      line[strcspn(line, "\n")] = '\0';
      if (line[0]) read_file(line, &buffer, &capacity);
    }
    fclose(names);
    free(buffer);
  }
  return total == (size_t)-1;
}
