/* The least work any answer needs: scan the search directories as lodex
 * does (open each, read every entry, stat the candidate files) and read the
 * package files the query needs, byte by byte. Requirements are found with
 * the least parsing that names them. Linked against GLib as lodex is, so
 * that both pay for loading it.
 *
 *   floor [--follow=none|requires|private|both] [--all] NAME...
 *
 * The search path is LODEX_PATH. --all reads every package file found. */
#include <dirent.h>
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static GHashTable *locations; /* key -> path */
static GHashTable *read_already;
static GPtrArray *pending;
static int follow_requires, follow_private;

static void scan_dir(const char *dir) {
  DIR *handle = opendir(dir);
  if (!handle) return;
  struct dirent *entry;
  while ((entry = readdir(handle)) != NULL) {
    size_t len = strlen(entry->d_name);
    if (len <= 3 || strcmp(entry->d_name + len - 3, ".lx") != 0) continue;
    char *key = g_strndup(entry->d_name, len - 3);
    if (g_hash_table_contains(locations, key)) {
      g_free(key);
      continue;
    }
    char *path = g_strconcat(dir, "/", entry->d_name, NULL);
    struct stat info;
    if (stat(path, &info) == 0 && S_ISREG(info.st_mode))
      g_hash_table_insert(locations, key, path);
    else {
      g_free(key);
      g_free(path);
    }
  }
  closedir(handle);
}

static void want(const char *name) {
  if (g_hash_table_contains(read_already, name)) return;
  g_hash_table_add(read_already, g_strdup(name));
  g_ptr_array_add(pending, g_strdup(name));
}

/* Queues the package names of a module list, skipping operators and the
 * versions after them. */
static void take_names(char *list) {
  int skip_next = 0;
  for (char *word = strtok(list, " \t,"); word; word = strtok(NULL, " \t,")) {
    if (strchr("<>=!", word[0])) {
      skip_next = 1;
      continue;
    }
    if (skip_next) {
      skip_next = 0;
      continue;
    }
    want(word);
  }
}

static void read_file(const char *path) {
  FILE *stream = fopen(path, "r");
  if (!stream) return;
  GString *line = g_string_new(NULL);
  int c;
  do {
    c = getc_unlocked(stream);
    if (c != '\n' && c != EOF) {
      g_string_append_c(line, (char)c);
      continue;
    }
    if (follow_requires && strncmp(line->str, "Requires:", 9) == 0)
      take_names(line->str + 9);
    else if (follow_private && strncmp(line->str, "Requires.private:", 17) == 0)
      take_names(line->str + 17);
    g_string_truncate(line, 0);
  } while (c != EOF);
  g_string_free(line, TRUE);
  fclose(stream);
}

int main(int argc, char **argv) {
  int all = 0;
  locations = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  read_already = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
  pending = g_ptr_array_new_with_free_func(g_free);

  int first_name = 1;
  for (; first_name < argc && strncmp(argv[first_name], "--", 2) == 0; ++first_name) {
    const char *arg = argv[first_name];
    if (strcmp(arg, "--all") == 0) all = 1;
    else if (strcmp(arg, "--follow=requires") == 0) follow_requires = 1;
    else if (strcmp(arg, "--follow=private") == 0) follow_private = 1;
    else if (strcmp(arg, "--follow=both") == 0) follow_requires = follow_private = 1;
  }

  const char *path = getenv("LODEX_PATH");
  gchar **dirs = g_strsplit(path ? path : "", ":", -1);
  for (gchar **dir = dirs; *dir; ++dir) scan_dir(*dir);
  g_strfreev(dirs);

  if (all) {
    GHashTableIter iter;
    gpointer key, value;
    g_hash_table_iter_init(&iter, locations);
    while (g_hash_table_iter_next(&iter, &key, &value)) read_file(value);
    return 0;
  }
  for (int i = first_name; i < argc; ++i) want(argv[i]);
  for (guint next = 0; next < pending->len; ++next) {
    const char *file = g_hash_table_lookup(locations, g_ptr_array_index(pending, next));
    if (file) read_file(file);
  }
  return 0;
}
