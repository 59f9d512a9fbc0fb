/* liblodex: the lodex engine as a library.
 *
 * lodex tells build systems how to compile and link against installed
 * libraries, from the package files (NAME.lx) the libraries install. This
 * library answers the same questions in-process: a client holds what the
 * program takes from its environment at start-up, and each run answers one
 * question exactly as one run of the lodex program would.
 *
 * Threads: different clients may be used from different threads at the same
 * time; one client is used by one thread at a time. The library keeps no
 * state outside its clients and outputs, and needs no initialisation.
 *
 * Reuse: a client keeps what it read (directory listings, the records of
 * package files, the package sets built from them) for its next runs, and
 * uses it again only while stat shows the files it came from unchanged, so
 * that every run answers as a fresh program run would, also when package
 * files are edited, added or removed in between. A file changed within about
 * two seconds of being read is read again. Runs with --debug read everything
 * again.
 *
 * Memory: every object is freed with its own free function; texts the
 * library returns belong to the object they came from. When memory runs
 * out, a run ends with status 1 and "Out of memory" on its standard error,
 * and the client stays usable.
 */
#ifndef LODEX_LODEX_H
#define LODEX_LODEX_H

#include <stddef.h>

#if defined(LODEX_BUILDING) && defined(__GNUC__)
#define LODEX_API __attribute__((visibility("default")))
#else
#define LODEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lodex_client lodex_client;
typedef struct lodex_output lodex_output;

/* Results other than an exit status. */
#define LODEX_ERROR_NOMEM (-1)   /* out of memory before any output could be made */
#define LODEX_ERROR_INVALID (-2) /* a required argument is NULL, or out of range */

/* ------------------------------------------------------------------------
 * Clients
 * ------------------------------------------------------------------------ */

/* A client with a snapshot, taken here, of every environment variable the
 * program reads (at start-up or later: the log file, the system
 * directories); runs read the snapshot, never the live environment. NULL
 * only when out of memory. */
LODEX_API lodex_client *lodex_client_new(void);

/* The same from a list of "NAME=VALUE" texts ended by NULL, in place of the
 * process environment (the first entry of a name counts). NULL stands for an
 * empty environment: the built-in search path and defaults only. */
LODEX_API lodex_client *lodex_client_new_from(const char *const *environment);

LODEX_API void lodex_client_free(lodex_client *client);

/* Settings for callers that do not want the environment to decide. Each
 * returns 0, or a negative LODEX_ERROR_ value; each makes the client forget
 * what it kept from earlier runs. */

/* The ':'-separated directories searched for package files, in place of
 * LODEX_PATH, LODEX_LIBDIR and the built-in path. NULL goes back to the
 * environment's. */
LODEX_API int lodex_client_set_search_path(lodex_client *client, const char *path);
/* The sysroot put in front of -I and -L directories and held by the
 * variable lx_sysrootdir, in place of LODEX_SYSROOT_DIR. NULL means none. */
LODEX_API int lodex_client_set_sysroot(lodex_client *client, const char *sysroot);
/* Defines a global variable for every run, as --define-variable does, ahead
 * of those the run's own arguments define (defining a name twice is an
 * error of the run, as in the program). The built-in names lx_sysrootdir
 * and lx_top_builddir, or a name already defined, give
 * LODEX_ERROR_INVALID. */
LODEX_API int lodex_client_define_variable(lodex_client *client, const char *name,
                                           const char *value);
/* Whether the client keeps what it read for its next runs (on by default).
 * A program that runs once turns it off to save the bookkeeping. */
LODEX_API int lodex_client_set_reuse(lodex_client *client, int reuse);

/* ------------------------------------------------------------------------
 * Runs
 * ------------------------------------------------------------------------ */

/* Answers exactly as one run of the program with these arguments (argv[0]
 * is the program name) would: returns its exit status; *output gets what it
 * would write on stdout and on stderr (--help and --version included), and
 * the log file is written as the program writes it. Returns a negative
 * LODEX_ERROR_ value (and *output NULL) only when an argument is invalid or
 * no output could be made. */
LODEX_API int lodex_run(lodex_client *client, int argc, const char *const *argv,
                        lodex_output **output);

/* Standard output and standard error of a run. */
#define LODEX_STDOUT 1
#define LODEX_STDERR 2

/* Receives a run's output as the program writes it: each piece of standard
 * error at once, standard output when the program would flush it. Returns
 * 0, or an errno value when the bytes could not be written; a stream that
 * failed gets nothing more, and the run reports the failure as the program
 * does ("Failed to write standard output: ...", exit status 1). */
typedef int (*lodex_write_fn)(void *context, int stream, const char *data, size_t length);

/* lodex_run, with the output handed to write as it is produced. */
LODEX_API int lodex_run_to(lodex_client *client, int argc, const char *const *argv,
                           lodex_write_fn write, void *context);

/* ------------------------------------------------------------------------
 * Typed queries: the common questions without building an argument vector.
 * Each gives the exit status, output, messages and log lines of the
 * matching program run, named below, and also hands out its answer as
 * items (see lodex_output_items).
 *
 * modules is a module list as on the command line: "foo >= 1.2, bar".
 * ------------------------------------------------------------------------ */

/* Options of a query, or'ed together. */
#define LODEX_STATIC 1         /* --static */
#define LODEX_PRINT_ERRORS 2   /* --print-errors */
#define LODEX_SILENCE_ERRORS 4 /* --silence-errors */
#define LODEX_SHORT_ERRORS 8   /* --short-errors */

/* Kinds of flags, or'ed together to ask for flags; each flag item has one. */
#define LODEX_LIBS_ONLY_l 1
#define LODEX_LIBS_ONLY_L 2
#define LODEX_LIBS_ONLY_OTHER 4
#define LODEX_CFLAGS_ONLY_I 8
#define LODEX_CFLAGS_ONLY_OTHER 16
#define LODEX_LIBS 7    /* --libs */
#define LODEX_CFLAGS 24 /* --cflags */

/* lodex --exists MODULES: 0 when every package exists and meets its
 * constraint. No items. */
LODEX_API int lodex_query_exists(lodex_client *client, const char *modules, int options,
                                 lodex_output **output);
/* lodex --modversion MODULES: one item per package, its version as text and
 * its key as name. */
LODEX_API int lodex_query_version(lodex_client *client, const char *modules, int options,
                                  lodex_output **output);
/* lodex with the flags options of kinds (LODEX_CFLAGS | LODEX_LIBS for
 * --cflags --libs) and MODULES: one item per flag, in the order of the
 * text, with its kind and its text as printed (escaped for a shell). */
LODEX_API int lodex_query_flags(lodex_client *client, const char *modules, int kinds,
                                int options, lodex_output **output);
/* lodex --variable=NAME MODULES: one item, the value as printed. */
LODEX_API int lodex_query_variable(lodex_client *client, const char *modules, const char *name,
                                   int options, lodex_output **output);
/* lodex --list-all: one item per line, with the key as text, and the name
 * and description. */
LODEX_API int lodex_query_list_all(lodex_client *client, int options, lodex_output **output);

/* ------------------------------------------------------------------------
 * Outputs
 * ------------------------------------------------------------------------ */

/* What the run wrote on standard output or standard error; *length (when
 * not NULL) gets its length in bytes. The text is followed by a zero byte,
 * and may hold others. */
LODEX_API const char *lodex_output_stdout(const lodex_output *output, size_t *length);
LODEX_API const char *lodex_output_stderr(const lodex_output *output, size_t *length);

typedef struct lodex_item {
  int kind;                /* for flags, its LODEX_*_ONLY_* kind; else 0 */
  const char *text;        /* the flag, the version, the value, or the key */
  const char *name;        /* the key (versions) or the Name (listing); else "" */
  const char *description; /* the Description (listing); else "" */
} lodex_item;

/* The items of a typed query's answer; *count gets their number (0 for
 * lodex_run, and for a query that failed). */
LODEX_API const lodex_item *lodex_output_items(const lodex_output *output, size_t *count);

LODEX_API void lodex_output_free(lodex_output *output);

/* The version of the library, as lodex --version prints it. */
LODEX_API const char *lodex_version(void);

#ifdef __cplusplus
}
#endif

#endif /* LODEX_LODEX_H */
