/* A program that embeds lodex: it asks liblodex, in-process, a few of the
 * questions a build tool asks, about the example packages.
 *
 *   cc embed.c $(lodex --cflags --libs liblodex) -o embed
 *   ./embed EXAMPLES-DIR
 */
#include <lodex/lodex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *kinds(int kind) {
  switch (kind) {
    case LODEX_FLAG_LIB: return "library";
    case LODEX_FLAG_LIB_DIR: return "library directory";
    case LODEX_FLAG_LIBS_OTHER: return "linker option";
    case LODEX_FLAG_INCLUDE_DIR: return "include directory";
    default: return "compiler option";
  }
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s EXAMPLES-DIR\n", argv[0]);
    return 2;
  }
  /* Only the examples: no environment variable decides the search path. */
  char path[4096];
  snprintf(path, sizeof path, "%s/lib/lodex:%s/share/lodex", argv[1], argv[1]);
  lodex_client *client = lodex_client_new_from(NULL);
  if (client == NULL || lodex_client_set_search_path(client, path) != 0) return 1;

  lodex_output *output = NULL;
  int status = lodex_query_exists(client, "libpng >= 1.6, zlib", 0, &output);
  printf("libpng >= 1.6 and zlib: %s\n", status == 0 ? "found" : "missing");
  lodex_output_free(output);

  status = lodex_query_version(client, "libimage", 0, &output);
  if (status == 0 && lodex_output_item_count(output) == 1)
    printf("libimage version: %s\n", lodex_output_item_text(output, 0));
  lodex_output_free(output);

  status = lodex_query_flags(client, "libimage", LODEX_FLAGS_CFLAGS | LODEX_FLAGS_LIBS, LODEX_OPTION_STATIC, &output);
  printf("static flags of libimage (%s):\n", status == 0 ? "ok" : "failed");
  for (size_t i = 0; i < lodex_output_item_count(output); ++i)
    printf("  %-18s %s\n", kinds(lodex_output_item_kind(output, i)), lodex_output_item_text(output, i));
  lodex_output_free(output);

  /* Any question the program answers, as its command line. */
  const char *question[] = {"lodex", "--print-requires", "libimage"};
  status = lodex_run(client, 3, question, &output);
  printf("libimage requires:\n%s", lodex_output_stdout(output, NULL));
  lodex_output_free(output);

  status = lodex_query_exists(client, "nosuch", LODEX_OPTION_PRINT_ERRORS, &output);
  printf("nosuch: status %d, %s", status, lodex_output_stderr(output, NULL));
  lodex_output_free(output);

  lodex_client_free(client);
  return 0;
}
