/* liblodex: the lodex engine as a library.
 *
 * lodex tells build systems how to compile and link against installed
 * libraries, from the package files (NAME.lx) the libraries install. This
 * library answers the same questions in-process: a client holds what the
 * program takes from its environment at start-up, and each run answers one
 * question exactly as one run of the lodex program would.
 *
 * The contract, in full:
 *
 * Handles. lodex_client and lodex_output are opaque; everything in them is
 * reached through the functions below, so that later versions can add to
 * them. Each is freed with its own free function, and freeing NULL does
 * nothing. An output belongs to the caller alone: it stays valid after its
 * client is freed. Texts the library returns belong to the object they came
 * from and live as long as it does.
 *
 * Results. Functions that can fail return an int: an exit status (0 or 1,
 * as the program's) for runs and queries, 0 for settings, or a negative
 * LODEX_ERROR_ value. A NULL where a handle or a text is required, or a bit
 * a function does not know, is LODEX_ERROR_INVALID, and nothing is done.
 * Accessors take NULL (and indexes out of range) and then give 0 or "":
 * always the same "", lodex_out_of_range(), which no accessor gives for a
 * present text, so that a caller tells it from an empty text (and from
 * NULL, an absent one) by comparing pointers.
 *
 * Threads. Different clients may be used from different threads at the same
 * time; one client is used by one thread at a time (an output may be read
 * from any thread). The library keeps no state outside its clients and
 * outputs, and needs no initialisation. While a run is answered its thread
 * works in the "C" locale (uselocale), and gets its own locale back at the
 * end. The one thing a run changes outside its client is GLib's program
 * name: GLib's option parser sets it (g_set_prgname) from argv[0] when the
 * process has none yet; a program that cares sets its own first. Under
 * ThreadSanitizer with a GLib older than 2.76 (Debian 12 has 2.74), GLib's
 * slice allocator hands memory between threads through locks the sanitizer
 * cannot see: run with G_SLICE=always-malloc in the environment, or with
 * TSAN_OPTIONS=suppressions=PREFIX/share/liblodex/tsan.supp (installed with
 * the library's development files), so that a report shows only your own
 * races.
 *
 * Callbacks. A lodex_write_fn is called on the thread of the run, while the
 * run holds its client: it must not call the library with the same client.
 *
 * Reuse. A client keeps what it read (directory listings, the records of
 * package files, the package sets built from them) for its next runs, and
 * uses it again only while stat shows the files it came from unchanged, so
 * that every run answers as a fresh program run would, also when package
 * files are edited, added or removed in between. A file changed within about
 * two seconds of being read is read again. Runs with --debug read everything
 * again.
 *
 * Memory. When memory runs out, a run ends with status 1 and "Out of memory"
 * on its standard error, and the client stays usable; LODEX_ERROR_NOMEM
 * means not even that output could be made. Any other failure inside the
 * library (a bug) is LODEX_ERROR_INTERNAL, never a crash or an exception.
 *
 * ABI. Versions with the same major number only add to this interface.
 */
#ifndef LODEX_LODEX_H
#define LODEX_LODEX_H

#include <stddef.h>
#include <stdint.h>

#if defined(LODEX_BUILDING) && defined(__GNUC__)
#define LODEX_API __attribute__((visibility("default")))
#else
#define LODEX_API
#endif

/* The version of this header; lodex_version_number() gives the library's. */
#define LODEX_VERSION_MAJOR 1
#define LODEX_VERSION_MINOR 0
#define LODEX_VERSION_PATCH 0
#define LODEX_VERSION_NUMBER \
  (LODEX_VERSION_MAJOR * 10000 + LODEX_VERSION_MINOR * 100 + LODEX_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lodex_client lodex_client;
typedef struct lodex_output lodex_output;

/* Results other than an exit status. */
#define LODEX_ERROR_NOMEM (-1)    /* out of memory before any output could be made */
#define LODEX_ERROR_INVALID (-2)  /* a NULL argument, or a value out of range */
#define LODEX_ERROR_INTERNAL (-3) /* a failure inside the library */

/* A short text, in lower case without a final period, for a result:
 * "out of memory", "invalid argument" and "internal error" for the
 * LODEX_ERROR_ values, "success" for 0, "exit status 1" for 1 (a run's or
 * a query's status), "unknown error" for anything else. The text is a
 * constant of the library: never freed, valid for the life of the
 * process. */
LODEX_API const char *lodex_strerror(int result);

/* The "" every accessor returns for a NULL output or an index out of
 * range, and only then: a text equal to this pointer was not there to
 * give; an empty text at any other address is one that is there, and NULL
 * is one that can be absent and is. A constant of the library: never
 * freed, valid for the life of the process. */
LODEX_API const char *lodex_out_of_range(void);

/* The version of the library, as lodex --version prints it, and as
 * MAJOR * 10000 + MINOR * 100 + PATCH. */
LODEX_API const char *lodex_version(void);
LODEX_API int lodex_version_number(void);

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
 * returns 0, or a negative LODEX_ERROR_ value, and makes the client forget
 * what it kept from earlier runs. A NULL value always means: back to what
 * the environment says. Texts are copied: the caller may change or free
 * them as soon as the call returns. */

/* The ':'-separated directories searched for package files, in place of
 * LODEX_PATH, LODEX_LIBDIR and the built-in path. */
LODEX_API int lodex_client_set_search_path(lodex_client *client, const char *path);
/* The sysroot put in front of -I and -L directories and held by the
 * variable lx_sysrootdir, in place of LODEX_SYSROOT_DIR. */
LODEX_API int lodex_client_set_sysroot(lodex_client *client, const char *sysroot);
/* No sysroot at all, whatever LODEX_SYSROOT_DIR says (lx_sysrootdir is
 * then "/"). lodex_client_set_sysroot() with a text or NULL undoes it. */
LODEX_API int lodex_client_set_no_sysroot(lodex_client *client);
/* Defines a global variable for every run, as --define-variable does, ahead
 * of those the run's own arguments define (defining a name twice is an
 * error of the run, as in the program); a NULL value takes the client's
 * definition of the name back. The built-in names lx_sysrootdir and
 * lx_top_builddir, and a name the client defines already, give
 * LODEX_ERROR_INVALID. */
LODEX_API int lodex_client_define_variable(lodex_client *client, const char *name,
                                           const char *value);
/* Whether the client keeps what it read for its next runs (on by default).
 * A program that runs once turns it off to save the bookkeeping. */
LODEX_API int lodex_client_set_reuse(lodex_client *client, int reuse);

/* The target runs answer for (cross-compiling), in place of LODEX_TARGET:
 * "aarch64-linux-gnu" (the program named TRIPLET-lodex sets its TRIPLET
 * when LODEX_TARGET is empty or not set). Runs then
 * take the search path, sysroot, system directories and global variables
 * of the target's profile (TRIPLET.lxtarget in the directories of
 * LODEX_TARGET_PATH, then in the built-in one; or, without a file, the
 * profile derived for a Debian multiarch triplet), and the environment
 * still wins over it: LODEX_PATH comes first, LODEX_LIBDIR replaces its
 * search path, LODEX_SYSROOT_DIR its sysroot, LODEX_SYSTEM_INCLUDE_PATH and
 * LODEX_SYSTEM_LIBRARY_PATH its system directories; so do the settings
 * above. "" means no target, whatever LODEX_TARGET says. The profile is
 * read by each run: a target without a usable profile is not an error
 * here; each run that needs the packages then ends with status 1 and says
 * why on its standard error, with how to write a profile (--version and
 * --atleast-lodex-version are still answered). */
LODEX_API int lodex_client_set_target(lodex_client *client, const char *triplet);

/* ------------------------------------------------------------------------
 * Runs
 * ------------------------------------------------------------------------ */

/* Answers exactly as one run of the program with these arguments (argv[0]
 * is the program name) would: returns its exit status; *output gets what it
 * would write on stdout and on stderr (--help and --version included), and
 * the log file is written as the program writes it. On a negative
 * LODEX_ERROR_ value *output is NULL. */
LODEX_API int lodex_run(lodex_client *client, int argc, const char *const *argv,
                        lodex_output **output);

/* Standard output and standard error of a run. */
#define LODEX_STDOUT 1
#define LODEX_STDERR 2

/* Receives a run's output as the program writes it: each piece of standard
 * error at once, standard output when the program would flush it. Returns
 * 0, or an errno value when the bytes could not be written; a stream that
 * failed gets nothing more, and the run reports the failure as the program
 * does ("Failed to write standard output: ...", exit status 1). It must not
 * call the library with the client of the run. */
typedef int (*lodex_write_fn)(void *context, int stream, const char *data, size_t length);

/* lodex_run, with the output handed to write as it is produced. */
LODEX_API int lodex_run_to(lodex_client *client, int argc, const char *const *argv,
                           lodex_write_fn write, void *context);

/* ------------------------------------------------------------------------
 * Typed queries: the common questions without building an argument vector.
 * Each gives the exit status, output, messages and log lines of the
 * matching program run, named below, and also hands out its answer as
 * items (see lodex_output_item_count).
 *
 * modules is a module list as on the command line: "foo >= 1.2, bar".
 * ------------------------------------------------------------------------ */

/* Options of a query, or'ed together (0 for none). */
#define LODEX_OPTION_STATIC 0x100         /* --static */
#define LODEX_OPTION_PRINT_ERRORS 0x200   /* --print-errors */
#define LODEX_OPTION_SILENCE_ERRORS 0x400 /* --silence-errors */
#define LODEX_OPTION_SHORT_ERRORS 0x800   /* --short-errors */

/* Kinds of flags, or'ed together to ask for flags; each flag item has one.
 * (Their values differ from every option's, so that the two cannot be
 * swapped unnoticed.) */
#define LODEX_FLAG_LIB 1           /* -lNAME: --libs-only-l */
#define LODEX_FLAG_LIB_DIR 2       /* -LDIR: --libs-only-L */
#define LODEX_FLAG_LIBS_OTHER 4    /* other linker flags: --libs-only-other */
#define LODEX_FLAG_INCLUDE_DIR 8   /* -IDIR: --cflags-only-I */
#define LODEX_FLAG_CFLAGS_OTHER 16 /* other compiler flags: --cflags-only-other */
#define LODEX_FLAGS_LIBS 7         /* --libs */
#define LODEX_FLAGS_CFLAGS 24      /* --cflags */

/* lodex --exists MODULES: 0 when every package exists and meets its
 * constraint. No items. */
LODEX_API int lodex_query_exists(lodex_client *client, const char *modules, int options,
                                 lodex_output **output);
/* lodex --modversion MODULES: one item per package, its version as text and
 * its key as name. */
LODEX_API int lodex_query_version(lodex_client *client, const char *modules, int options,
                                  lodex_output **output);
/* lodex with the flags options of kinds (LODEX_FLAGS_CFLAGS |
 * LODEX_FLAGS_LIBS for --cflags --libs) and MODULES: one item per flag, in
 * the order of the text, with its kind and its text as printed (escaped for
 * a shell). */
LODEX_API int lodex_query_flags(lodex_client *client, const char *modules, int kinds,
                                int options, lodex_output **output);
/* lodex --variable=NAME MODULES: one item, the value as printed. */
LODEX_API int lodex_query_variable(lodex_client *client, const char *modules, const char *name,
                                   int options, lodex_output **output);
/* lodex --list-all: one item per line, with the key as text, and the name
 * and description. */
LODEX_API int lodex_query_list_all(lodex_client *client, int options, lodex_output **output);

/* lodex --cflags --libs MODULES (with LODEX_OPTION_STATIC: --static), and
 * the answer as data besides, read with the lodex_output_package_,
 * _requirement_, _conflict_, _flag_ and _input_ functions below: the
 * packages of the closure, the requirement edges, the flags typed in the
 * order they are printed, and what the answer depended on. The package set
 * is read afresh for it (nothing kept from earlier runs is used but the
 * records of unchanged files). When the question fails, the output holds
 * the messages of the program run and the inputs consulted until then. */
LODEX_API int lodex_query_answer(lodex_client *client, const char *modules, int options,
                                 lodex_output **output);

/* ------------------------------------------------------------------------
 * Outputs
 * ------------------------------------------------------------------------ */

/* What the run wrote on standard output or standard error; *length (when
 * not NULL) gets its length in bytes. The text is followed by a zero byte,
 * and may hold others. */
LODEX_API const char *lodex_output_stdout(const lodex_output *output, size_t *length);
LODEX_API const char *lodex_output_stderr(const lodex_output *output, size_t *length);

/* The items of a typed query's answer: their number (0 for lodex_run, and
 * for a query that failed), and of the item at index: its kind (a
 * LODEX_FLAG_ value for a flag, else 0), its text (the flag, the version,
 * the value, or the key), its name (the key of a version, the Name of a
 * listed package, else "") and its description (of a listed package, else
 * ""). */
LODEX_API size_t lodex_output_item_count(const lodex_output *output);
LODEX_API int lodex_output_item_kind(const lodex_output *output, size_t index);
LODEX_API const char *lodex_output_item_text(const lodex_output *output, size_t index);
LODEX_API const char *lodex_output_item_name(const lodex_output *output, size_t index);
LODEX_API const char *lodex_output_item_description(const lodex_output *output, size_t index);

/* The answer as data (after lodex_query_answer; elsewhere there is none).
 * Indexes count from 0. A text that can be absent (a package file without a
 * URL line, a requirement without operator) is NULL when it is; an index
 * out of range gives lodex_out_of_range() (a "") for a text and 0 for a
 * number. */

/* Every package of the closure, private requirements included: each
 * requested one in the order asked, followed depth first by what it
 * requires, each package once. Its key (the name lodex knows it by), the
 * Name, Version, Description and URL lines, the package file (NULL for the
 * virtual package "lodex"), whether it is an uninstalled variant and
 * whether the question named it, and its variables in file order. */
LODEX_API size_t lodex_output_package_count(const lodex_output *output);
LODEX_API const char *lodex_output_package_key(const lodex_output *output, size_t package);
LODEX_API const char *lodex_output_package_name(const lodex_output *output, size_t package);
LODEX_API const char *lodex_output_package_version(const lodex_output *output, size_t package);
LODEX_API const char *lodex_output_package_description(const lodex_output *output, size_t package);
LODEX_API const char *lodex_output_package_url(const lodex_output *output, size_t package);
LODEX_API const char *lodex_output_package_file(const lodex_output *output, size_t package);
LODEX_API int lodex_output_package_uninstalled(const lodex_output *output, size_t package);
LODEX_API int lodex_output_package_requested(const lodex_output *output, size_t package);
LODEX_API size_t lodex_output_package_variable_count(const lodex_output *output, size_t package);
LODEX_API const char *lodex_output_package_variable_name(const lodex_output *output, size_t package,
                                                         size_t variable);
LODEX_API const char *lodex_output_package_variable_value(const lodex_output *output, size_t package,
                                                          size_t variable);
/* The package's licence and origin lines, NULL where the file has none:
 * License (an SPDX licence expression), License.file (the path of the
 * licence text), Copyright, Source (where its source comes from) and
 * Supplier, with their variables expanded (one the file does not define
 * stays "${name}"); of two lines of a keyword, the first. lodex itself
 * gives these lines no meaning. */
LODEX_API const char *lodex_output_package_license(const lodex_output *output, size_t package);
LODEX_API const char *lodex_output_package_license_file(const lodex_output *output, size_t package);
LODEX_API const char *lodex_output_package_copyright(const lodex_output *output, size_t package);
LODEX_API const char *lodex_output_package_source(const lodex_output *output, size_t package);
LODEX_API const char *lodex_output_package_supplier(const lodex_output *output, size_t package);

/* The requirement edges: those of the question first (from is NULL), then
 * each package's Requires (private 0) and Requires.private (private 1)
 * items in line order. to is the key of the package that meets it (an
 * uninstalled variant's key ends in "-uninstalled"), name the package as
 * written; operator ("<", "<=", "=", ">=", ">", "!=") and version are NULL
 * for an item without a constraint. */
LODEX_API size_t lodex_output_requirement_count(const lodex_output *output);
LODEX_API const char *lodex_output_requirement_from(const lodex_output *output, size_t requirement);
LODEX_API const char *lodex_output_requirement_to(const lodex_output *output, size_t requirement);
LODEX_API const char *lodex_output_requirement_name(const lodex_output *output, size_t requirement);
LODEX_API int lodex_output_requirement_private(const lodex_output *output, size_t requirement);
LODEX_API const char *lodex_output_requirement_operator(const lodex_output *output, size_t requirement);
LODEX_API const char *lodex_output_requirement_version(const lodex_output *output, size_t requirement);

/* The Conflicts items of the packages: which package declares each, and
 * the package name, operator and version as written. */
LODEX_API size_t lodex_output_conflict_count(const lodex_output *output);
LODEX_API const char *lodex_output_conflict_from(const lodex_output *output, size_t conflict);
LODEX_API const char *lodex_output_conflict_name(const lodex_output *output, size_t conflict);
LODEX_API const char *lodex_output_conflict_operator(const lodex_output *output, size_t conflict);
LODEX_API const char *lodex_output_conflict_version(const lodex_output *output, size_t conflict);

/* The flags, in the order lodex prints them: the printed texts, each
 * followed by one blank, are the flags text. Each has its LODEX_FLAG_
 * kind; its text as printed (escaped for a shell); the argv words it is
 * (unescaped: one word, or two for an option that takes the next word as
 * its argument, such as "-isystem DIR", "-Xlinker ARG" or "-framework
 * NAME", with the flag printed after it: one item whose text is both
 * texts with a blank between; lodex-inspect(1) lists the options); the key
 * of the package it came from; and for a library (LODEX_FLAG_LIB) the file
 * the linker would pick, searching the -L directories of the answer in
 * order, then the system library directories and the linker's own
 * (lodex-inspect(1)), libNAME.so before libNAME.a (only libNAME.a with
 * LODEX_OPTION_STATIC), or NULL when there is none. */
LODEX_API size_t lodex_output_flag_count(const lodex_output *output);
LODEX_API int lodex_output_flag_kind(const lodex_output *output, size_t flag);
LODEX_API const char *lodex_output_flag_text(const lodex_output *output, size_t flag);
LODEX_API size_t lodex_output_flag_word_count(const lodex_output *output, size_t flag);
LODEX_API const char *lodex_output_flag_word(const lodex_output *output, size_t flag, size_t word);
LODEX_API const char *lodex_output_flag_package(const lodex_output *output, size_t flag);
LODEX_API const char *lodex_output_flag_file(const lodex_output *output, size_t flag);

/* What the answer depended on; a file added, removed or changed anywhere
 * else cannot change it. Package files read (and where a link among the
 * names looked for leads when it leads to no regular file): path, whether
 * it could be stat'ed (0: nothing is there yet), size in bytes and
 * modification time in nanoseconds since the epoch. Directories consulted, in order:
 * search directories (LODEX_DIRECTORY_SEARCH) and the directories libraries
 * were looked for in (LODEX_DIRECTORY_LIBRARY); whether it exists; whether
 * its entries were read whole (any entry may matter), and the entry names
 * looked for in it, found or not (a name added later changes the answer).
 * Environment variables the run read, with their values (NULL: not set). */
#define LODEX_DIRECTORY_SEARCH 1
#define LODEX_DIRECTORY_LIBRARY 2
LODEX_API size_t lodex_output_input_file_count(const lodex_output *output);
LODEX_API const char *lodex_output_input_file_path(const lodex_output *output, size_t file);
LODEX_API int lodex_output_input_file_exists(const lodex_output *output, size_t file);
LODEX_API int64_t lodex_output_input_file_size(const lodex_output *output, size_t file);
LODEX_API int64_t lodex_output_input_file_mtime_ns(const lodex_output *output, size_t file);
LODEX_API size_t lodex_output_input_directory_count(const lodex_output *output);
LODEX_API const char *lodex_output_input_directory_path(const lodex_output *output, size_t directory);
LODEX_API int lodex_output_input_directory_role(const lodex_output *output, size_t directory);
LODEX_API int lodex_output_input_directory_exists(const lodex_output *output, size_t directory);
LODEX_API int lodex_output_input_directory_listed(const lodex_output *output, size_t directory);
LODEX_API size_t lodex_output_input_directory_probe_count(const lodex_output *output, size_t directory);
LODEX_API const char *lodex_output_input_directory_probe(const lodex_output *output, size_t directory,
                                                         size_t probe);
LODEX_API size_t lodex_output_input_variable_count(const lodex_output *output);
LODEX_API const char *lodex_output_input_variable_name(const lodex_output *output, size_t variable);
LODEX_API const char *lodex_output_input_variable_value(const lodex_output *output, size_t variable);

LODEX_API void lodex_output_free(lodex_output *output);

#ifdef __cplusplus
}
#endif

#endif /* LODEX_LODEX_H */
