// The package set: run settings and global variables, version comparison,
// and the records and operations the front end and the reader share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Flag type bits: the kind of one flag, or a set of kinds to print.
// ---------------------------------------------------------------------------

constexpr uint8_t LIBS_l = 1;        // a library to link: -lNAME
constexpr uint8_t LIBS_L = 2;        // a library directory: -LDIR
constexpr uint8_t LIBS_OTHER = 4;    // any other linker argument
constexpr uint8_t CFLAGS_I = 8;      // an include directory: -IDIR
constexpr uint8_t CFLAGS_OTHER = 16; // any other compiler argument
constexpr uint8_t LIBS_ANY = LIBS_l | LIBS_L | LIBS_OTHER;
constexpr uint8_t CFLAGS_ANY = CFLAGS_I | CFLAGS_OTHER;

// ---------------------------------------------------------------------------
// Version operators
// ---------------------------------------------------------------------------

enum Comparison : int32_t {
  CMP_LT,
  CMP_GT,
  CMP_LE,
  CMP_GE,
  CMP_EQ,
  CMP_NE,
  CMP_ANY,
};

// Orders two version texts: negative when a is older than b, 0 when they
// count as equal, positive when a is newer.
int rpmvercmp(const char* a, const char* b);
int compare_versions(const char* a, const char* b);
// True when version a meets the comparison with the wanted version b. With
// CMP_ANY neither text is read, so both may be null.
bool version_test(Comparison comparison, const char* a, const char* b);
// The operator's text; "(any)" for CMP_ANY.
const char* comparison_to_str(Comparison comparison);

// ---------------------------------------------------------------------------
// Run settings and global variables
// ---------------------------------------------------------------------------

// Directories in which package files are searched, in search order.
extern std::vector<std::string> search_dirs;

// Loading switches: 1 means the lines of that kind are not read.
extern int ignore_requires;
extern int ignore_private_libs;
extern int ignore_requires_private;
// 1: a lookup by name does not try the uninstalled variant first.
extern int disable_uninstalled;

void add_search_dir(const char* dir);
void add_search_dirs(const char* path, const char* delimiter);

// Defines a global variable; a second definition of a name ends the run.
void define_global_variable(const char* name, const char* value);
// The value of a global variable, or null when it is not defined.
const char* lookup_global_variable(const char* name);

void enable_private_libs();
void disable_private_libs();
void enable_requires();
void disable_requires();
void enable_requires_private();
void disable_requires_private();

// Puts the run settings back to their start-up values (for embedding the
// engine in tests and fuzzers; the program itself runs once).
void reset_pkg_settings();
