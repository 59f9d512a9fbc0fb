# lodex.m4 - autoconf macros for finding libraries with lodex.
#
# Copy this file into your project (or install it into aclocal's directory)
# and use in configure.ac:
#
#   LODEX_PROG_LODEX([1.0])
#   LODEX_CHECK_MODULES([PNG], [libpng >= 1.6])
#   LODEX_CHECK_EXISTS([zlib], [have_zlib=yes], [have_zlib=no])
#
# and, for a library that installs its own package file:
#
#   LODEX_INSTALLDIR                 # lodexdir: $(libdir)/lodex
#   LODEX_NOARCH_INSTALLDIR          # noarch_lodexdir: $(datadir)/lodex
#   AC_CONFIG_FILES([foo.lx])
#
# with foo.lx.in naming each directory by its configure variable alone, so
# that the file stays right whatever --prefix, --exec-prefix and --libdir
# say (an absolute --libdir, or one outside the prefix, included):
#
#   prefix=@prefix@
#   exec_prefix=@exec_prefix@
#   libdir=@libdir@
#   includedir=@includedir@
#
# serial 3

# LODEX_PROG_LODEX([MIN-VERSION])
# -------------------------------
# Finds lodex, or takes the program the user named in LODEX, and checks that
# it is at least MIN-VERSION (1.0 when not given). Leaves LODEX empty when no
# suitable lodex is found. For --host=TRIPLET it looks for TRIPLET-lodex,
# which answers for that target, as autoconf looks for other tools; without
# one it takes lodex, with autoconf's warning about a tool not prefixed
# with the host triplet, and sets and exports LODEX_TARGET=TRIPLET (unless
# the user set LODEX_TARGET), so that lodex answers for the host all the
# same: from TRIPLET's profile, or the profile derived for a Debian
# multiarch triplet. lodex gives the flags of the target's packages; the
# compiler needs to be told the sysroot itself (CFLAGS and LDFLAGS
# --sysroot=DIR), for the target's C library and for the libraries in the
# system directories, whose -L flags lodex leaves out.
AC_DEFUN([LODEX_PROG_LODEX],
[AC_ARG_VAR([LODEX], [path to the lodex program])dnl
AC_ARG_VAR([LODEX_PATH], [directories searched first for lodex package files])dnl
AC_ARG_VAR([LODEX_LIBDIR], [directories that replace the built-in lodex search path])dnl
AC_ARG_VAR([LODEX_TARGET], [the target lodex answers for, when it is not named by --host])dnl
if test -z "$LODEX"; then
  AC_PATH_TOOL([LODEX], [lodex])
  if test -n "$LODEX" && test -n "$host_alias" && test "x$host_alias" != "x$build_alias" &&
     test "x$cross_compiling" != xno; then
    case `basename "$LODEX"` in
      "$host_alias"-*) ;;
      *)
        # Before a compiler check configure may not know yet that it
        # cross-compiles, and autoconf then says nothing of an unprefixed
        # lodex.
        if test "x$cross_compiling" = xmaybe; then
          AC_MSG_WARN([using cross tools not prefixed with host triplet])
        fi
        # Without a target lodex answers for the build machine.
        if test -z "$LODEX_TARGET"; then
          LODEX_TARGET=$host_alias
          export LODEX_TARGET
          AC_MSG_NOTICE([lodex answers for the host: LODEX_TARGET=$LODEX_TARGET])
        fi
        ;;
    esac
  fi
fi
if test -n "$LODEX"; then
  _lodex_min_version=m4_default([$1], [1.0])
  AC_MSG_CHECKING([whether $LODEX is at least version $_lodex_min_version])
  if "$LODEX" --atleast-lodex-version="$_lodex_min_version" >/dev/null 2>&1; then
    AC_MSG_RESULT([yes])
  else
    AC_MSG_RESULT([no])
    LODEX=
  fi
fi
])

# _LODEX_VERSIONS_FOUND(MODULES)
# ------------------------------
# Sets _lodex_versions to one line per package named in MODULES: the version
# lodex finds, or that it finds none.
AC_DEFUN([_LODEX_VERSIONS_FOUND],
[_lodex_versions=
_lodex_skip=no
for _lodex_word in `echo "$1" | sed 's/,/ /g'`; do
  if test "$_lodex_skip" = yes; then
    _lodex_skip=no
    continue
  fi
  case $_lodex_word in
    '<'|'<='|'='|'>='|'>'|'!=') _lodex_skip=yes; continue ;;
  esac
  if _lodex_version=`"$LODEX" --modversion "$_lodex_word" 2>/dev/null`; then
    _lodex_versions="$_lodex_versions
  $_lodex_word: version $_lodex_version found"
  else
    _lodex_versions="$_lodex_versions
  $_lodex_word: not found"
  fi
done
])

# LODEX_CHECK_MODULES(VARIABLE-PREFIX, MODULES, [ACTION-IF-FOUND],
#                     [ACTION-IF-NOT-FOUND], [static])
# ----------------------------------------------------------------
# Checks that every package of MODULES (a module list such as
# "libpng >= 1.6, zlib") exists and meets its constraint, and sets and
# substitutes VARIABLE-PREFIX_CFLAGS and VARIABLE-PREFIX_LIBS from lodex.
# A value the user already set for either variable is kept; when both are
# set, lodex is not asked at all. With a fifth argument, the flags are those
# for static linking. Without ACTION-IF-NOT-FOUND, a failed check stops
# configure with a message that says what is missing, which versions were
# found and which variables to set instead.
AC_DEFUN([LODEX_CHECK_MODULES],
[AC_REQUIRE([LODEX_PROG_LODEX])dnl
AC_ARG_VAR([$1][_CFLAGS], [C compiler flags for $1, overriding lodex])dnl
AC_ARG_VAR([$1][_LIBS], [linker flags for $1, overriding lodex])dnl
_lodex_static="m4_ifval([$5], [--static])"
_lodex_found=yes
_lodex_errors=
AC_MSG_CHECKING([for $2])
if test "${$1_CFLAGS+set}" != set || test "${$1_LIBS+set}" != set; then
  if test -z "$LODEX"; then
    _lodex_found=no
    _lodex_errors="  no suitable lodex program was found (set LODEX to name one)"
  elif AC_RUN_LOG([$LODEX --exists $_lodex_static "$2"]); then
    if test "${$1_CFLAGS+set}" != set; then
      $1[]_CFLAGS=`"$LODEX" --cflags $_lodex_static "$2" 2>/dev/null`
    fi
    if test "${$1_LIBS+set}" != set; then
      $1[]_LIBS=`"$LODEX" --libs $_lodex_static "$2" 2>/dev/null`
    fi
  else
    _lodex_found=no
    _lodex_errors=`"$LODEX" --exists --print-errors --short-errors $_lodex_static "$2" 2>&1 | sed 's/^/  /'`
    _LODEX_VERSIONS_FOUND([$2])
    _lodex_errors="$_lodex_errors$_lodex_versions"
    echo "$_lodex_errors" >&AS_MESSAGE_LOG_FD
  fi
fi
if test "$_lodex_found" = yes; then
  AC_MSG_RESULT([yes])
  AC_SUBST([$1][_CFLAGS])
  AC_SUBST([$1][_LIBS])
  m4_default([$3], [:])
else
  AC_MSG_RESULT([no])
  m4_default([$4], [AC_MSG_ERROR([the packages $2 were not found:
$_lodex_errors

Install them, or add the directory that holds their .lx files to the
LODEX_PATH environment variable. Alternatively, set the environment
variables $1_CFLAGS and $1_LIBS to the flags to use.])])
fi
])

# LODEX_CHECK_EXISTS(MODULES, [ACTION-IF-FOUND], [ACTION-IF-NOT-FOUND])
# ---------------------------------------------------------------------
# Runs ACTION-IF-FOUND when every package of MODULES exists and meets its
# constraint, ACTION-IF-NOT-FOUND otherwise; never stops configure.
AC_DEFUN([LODEX_CHECK_EXISTS],
[AC_REQUIRE([LODEX_PROG_LODEX])dnl
AC_MSG_CHECKING([for $1])
if test -n "$LODEX" && AC_RUN_LOG([$LODEX --exists "$1"]); then
  AC_MSG_RESULT([yes])
  m4_default([$2], [:])
else
  AC_MSG_RESULT([no])
  m4_default([$3], [:])
fi
])

# LODEX_INSTALLDIR([DIRECTORY])
# -----------------------------
# Substitutes lodexdir, the directory this project installs the package
# files of its libraries into: DIRECTORY, by default '${libdir}/lodex' (kept
# as a make variable, so that make's libdir, prefix and DESTDIR count), or
# what the user names with --with-lodexdir=DIR. In Makefile.am:
#   lodex_DATA = foo.lx
AC_DEFUN([LODEX_INSTALLDIR],
[m4_pushdef([_lodex_default], [m4_default([$1], ['${libdir}/lodex'])])dnl
AC_ARG_WITH([lodexdir],
  [AS_HELP_STRING([--with-lodexdir=DIR],
    [install lodex package files of libraries into DIR @<:@]_lodex_default[@:>@])],
  [], [with_lodexdir=]_lodex_default)
AC_SUBST([lodexdir], [$with_lodexdir])
m4_popdef([_lodex_default])dnl
])

# LODEX_NOARCH_INSTALLDIR([DIRECTORY])
# ------------------------------------
# Substitutes noarch_lodexdir, for package files that are the same on every
# architecture (headers only): DIRECTORY, by default '${datadir}/lodex', or
# what the user names with --with-noarch-lodexdir=DIR. In Makefile.am:
#   noarch_lodex_DATA = foo-headers.lx
AC_DEFUN([LODEX_NOARCH_INSTALLDIR],
[m4_pushdef([_lodex_default], [m4_default([$1], ['${datadir}/lodex'])])dnl
AC_ARG_WITH([noarch-lodexdir],
  [AS_HELP_STRING([--with-noarch-lodexdir=DIR],
    [install architecture-independent lodex package files into DIR @<:@]_lodex_default[@:>@])],
  [], [with_noarch_lodexdir=]_lodex_default)
AC_SUBST([noarch_lodexdir], [$with_noarch_lodexdir])
m4_popdef([_lodex_default])dnl
])
