# LodexModules.cmake - find libraries with lodex from CMake.
#
#   find_package(lodex CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)   # or: include(LodexModules)
#   lodex_check_modules(PNG REQUIRED "libpng >= 1.6" zlib)
#   target_link_libraries(app PRIVATE Lodex::PNG)
#
# lodex runs on the build machine: NO_CMAKE_FIND_ROOT_PATH finds it there
# when a toolchain file keeps find_package() to the target's files
# (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY); it changes nothing otherwise.
#
# lodex_check_modules(<prefix> [REQUIRED] [QUIET] [STATIC] <module>...)
#
# The modules form one module list, as on the lodex command line: each
# argument may be a package name or a name with a constraint, such as
# "libpng >= 1.6". When every package exists and meets its constraint, this
# creates the IMPORTED INTERFACE target Lodex::<prefix> carrying their
# include directories, compile options, link directories and libraries with
# the link options among them in lodex's order (for static linking with
# STATIC), and sets:
#
#   <prefix>_FOUND          TRUE or FALSE
#   <prefix>_VERSION        the version of the first package
#   <prefix>_<name>_VERSION the version of each package, by its name
#   <prefix>_INCLUDE_DIRS   directories of the -I flags
#   <prefix>_CFLAGS         all compiler flags
#   <prefix>_CFLAGS_OTHER   compiler flags other than -I
#   <prefix>_LIBRARY_DIRS   directories of the -L flags
#   <prefix>_LIBRARIES      libraries of the -l flags
#   <prefix>_LDFLAGS        all linker flags
#   <prefix>_LDFLAGS_OTHER  linker flags other than -L and -l
#   <prefix>_LINK_LIBRARIES the libraries the target links: for each -l flag
#                           the library file, where lodex found it in a
#                           directory of the packages' own -L flags, else the
#                           library's name
#
# An option with an argument of its own (-isystem DIR, -include FILE,
# -Xlinker OPT, -framework NAME and the like) is one item of
# <prefix>_CFLAGS_OTHER and <prefix>_LDFLAGS_OTHER, a SHELL: group where it
# has several words, so that CMake's de-duplication of options leaves it
# whole. The target links the link options where lodex puts them among the
# libraries (-Wl,--as-needed applies to the libraries after it).
#
# A library becomes a file only where it lies in a directory of the packages'
# own -L flags, and that directory does not hold both libNAME.so and
# libNAME.a (then the link chooses, as it does for lodex's text); a library
# of the system's directories stays -lNAME, so that the compiler links its
# own (libm, libc's archives) as it would for `cc $(lodex --libs ...)`.
#
# The program is LODEX_EXECUTABLE, found on the PATH when not set; the
# environment (LODEX_PATH and the like) is passed to it unchanged. With the
# lodex-inspect beside it (LODEX_INSPECT_EXECUTABLE), the flags come typed, as
# lodex-inspect json gives them, the target links the library files where
# they were found, and every input of the answer (the package files read, the
# search directories consulted) is added to CMAKE_CONFIGURE_DEPENDS: editing a
# package file, or adding one that would be found first, runs configure again
# at the next build. So are the inputs of a failed answer: a package that was
# missing, or too old, is looked for again when its file appears or changes.
#
# When cross-compiling (CMAKE_CROSSCOMPILING), lodex answers for the target:
# the one LODEX_TARGET names (a CMake variable, or the environment's), else
# CMAKE_LIBRARY_ARCHITECTURE (such as aarch64-linux-gnu); it runs as
# <target>-lodex when there is such a program, else as lodex for that target.
# Unless the target's profile or LODEX_SYSROOT_DIR gives a sysroot,
# CMAKE_SYSROOT is the sysroot, and the profile's search path is taken inside
# it (unless LODEX_LIBDIR is set): a toolchain file that sets CMAKE_SYSROOT is
# enough for the derived profile of a Debian multiarch triplet.

include_guard(GLOBAL)

# Sets <program_out> to the lodex that runs: LODEX_EXECUTABLE, found on the
# PATH when it is not set, or when cross-compiling the target's
# <target>-lodex where there is one; and <environment_out> to what goes
# before it on a command line: nothing, or when cross-compiling a
# "cmake -E env" that names the target (and the sysroot and the search path
# inside it), for it and for the programs beside it.
function(_lodex_choose_program environment_out program_out)
  if(NOT LODEX_EXECUTABLE)
    find_program(LODEX_EXECUTABLE lodex NO_CMAKE_FIND_ROOT_PATH)
  endif()
  set(program "${LODEX_EXECUTABLE}")
  set(environment "")
  if(CMAKE_CROSSCOMPILING)
    set(target "${CMAKE_LIBRARY_ARCHITECTURE}")
    if(NOT "$ENV{LODEX_TARGET}" STREQUAL "")
      set(target "$ENV{LODEX_TARGET}")
    endif()
    if(DEFINED LODEX_TARGET)
      set(target "${LODEX_TARGET}")
    endif()
    if(target STREQUAL "")
      get_property(warned GLOBAL PROPERTY _lodex_warned_no_target)
      if(NOT warned)
        set_property(GLOBAL PROPERTY _lodex_warned_no_target TRUE)
        message(WARNING "lodex: cross-compiling, but neither LODEX_TARGET nor CMAKE_LIBRARY_ARCHITECTURE "
                        "names the target, so lodex answers for the build machine")
      endif()
    else()
      set(hints "")
      if(LODEX_EXECUTABLE)
        get_filename_component(hints "${LODEX_EXECUTABLE}" DIRECTORY)
      endif()
      string(MAKE_C_IDENTIFIER "${target}" id)
      find_program(_LODEX_${id}_PROGRAM "${target}-lodex" HINTS ${hints} NO_CMAKE_FIND_ROOT_PATH)
      mark_as_advanced(_LODEX_${id}_PROGRAM)
      if(_LODEX_${id}_PROGRAM)
        set(program "${_LODEX_${id}_PROGRAM}")
      endif()
      set(environment "${CMAKE_COMMAND}" -E env "LODEX_TARGET=${target}")
      if(program AND CMAKE_SYSROOT AND NOT DEFINED ENV{LODEX_SYSROOT_DIR})
        # lx_sysrootdir is "/" when neither the profile nor the environment
        # gives a sysroot.
        execute_process(COMMAND ${environment} "${program}" --variable=lx_sysrootdir lodex RESULT_VARIABLE status
                        OUTPUT_VARIABLE sysroot ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(status EQUAL 0 AND sysroot STREQUAL "/")
          if(NOT DEFINED ENV{LODEX_LIBDIR})
            # The profile's search path names the target's directories as the
            # target sees them: here they are inside the sysroot.
            execute_process(COMMAND ${environment} "${program}" --variable=lx_path lodex RESULT_VARIABLE status
                            OUTPUT_VARIABLE path ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
            if(status EQUAL 0)
              string(REGEX REPLACE "/+$" "" root "${CMAKE_SYSROOT}")
              string(REPLACE ":" ";" dirs "${path}")
              set(inside "")
              foreach(dir IN LISTS dirs)
                string(FIND "${dir}/" "${root}/" at)
                if(at EQUAL 0 OR dir STREQUAL "")
                  list(APPEND inside "${dir}")
                else()
                  list(APPEND inside "${root}${dir}")
                endif()
              endforeach()
              string(REPLACE ";" ":" inside "${inside}")
              list(APPEND environment "LODEX_LIBDIR=${inside}")
            endif()
          endif()
          list(APPEND environment "LODEX_SYSROOT_DIR=${CMAKE_SYSROOT}")
        endif()
      endif()
    endif()
  endif()
  set(${environment_out} "${environment}" PARENT_SCOPE)
  set(${program_out} "${program}" PARENT_SCOPE)
endfunction()

function(_lodex_query out)
  execute_process(COMMAND ${_lodex_environment} "${_lodex_program}" ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    set(text "")
  endif()
  # lodex escapes its flags for a POSIX shell; this undoes that.
  separate_arguments(words UNIX_COMMAND "${text}")
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

# The lodex-inspect beside the lodex that runs (TRIPLET-lodex-inspect beside
# TRIPLET-lodex), unless LODEX_INSPECT_EXECUTABLE names one; empty when there
# is none.
function(_lodex_find_inspect out)
  if(NOT LODEX_INSPECT_EXECUTABLE)
    get_filename_component(dir "${_lodex_program}" DIRECTORY)
    get_filename_component(name "${_lodex_program}" NAME)
    find_program(LODEX_INSPECT_EXECUTABLE "${name}-inspect" HINTS "${dir}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  endif()
  set(${out} "${LODEX_INSPECT_EXECUTABLE}" PARENT_SCOPE)
endfunction()

# Whether the compiler driver's option <word> takes the next word as its
# argument.
function(_lodex_takes_argument out word)
  set(options -isystem -idirafter -iquote -include -imacros -iprefix -iwithprefix -iwithprefixbefore -isysroot
              -imultilib -Xlinker -Xpreprocessor -Xassembler -Xclang -framework -weak_framework -arch -target
              -z -T -u)
  list(FIND options "${word}" at)
  if(at GREATER -1)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# <word> as one word of a POSIX shell's command line, which is also how the
# SHELL: groups of CMake's options are read.
function(_lodex_shell_word out word)
  if(NOT word MATCHES "^[-A-Za-z0-9_@%+=:,./]+$")
    string(REPLACE "'" "'\\''" word "${word}")
    set(word "'${word}'")
  endif()
  set(${out} "${word}" PARENT_SCOPE)
endfunction()

# The words of one option as one item of a list of compile or link options:
# a single word as it is, several as a SHELL: group.
function(_lodex_option out)
  list(LENGTH ARGN count)
  if(count EQUAL 1 AND NOT ARGN MATCHES "^(SHELL|LINKER):")
    set(${out} "${ARGN}" PARENT_SCOPE)
    return()
  endif()
  set(group "")
  foreach(word IN LISTS ARGN)
    _lodex_shell_word(word "${word}")
    list(APPEND group "${word}")
  endforeach()
  list(JOIN group " " group)
  set(${out} "SHELL:${group}" PARENT_SCOPE)
endfunction()

# The words as a piece of the link command, which CMake passes on without
# quoting: quoted for the shell, and for Ninja's files.
function(_lodex_link_text out)
  set(text "")
  foreach(word IN LISTS ARGN)
    _lodex_shell_word(word "${word}")
    if(CMAKE_GENERATOR MATCHES "Ninja")
      string(REPLACE "$" "$$" word "${word}")
    endif()
    list(APPEND text "${word}")
  endforeach()
  list(JOIN text " " text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# <dir> without doubled or trailing slashes and . components.
function(_lodex_normal_dir out dir)
  if(COMMAND cmake_path)
    cmake_path(SET dir NORMALIZE "${dir}")
  endif()
  string(REGEX REPLACE "(.)/+$" "\\1" dir "${dir}")
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# What the target links for the library <name> that lodex found as <file>
# (empty: found nowhere); ARGN are the directories of the answer's -L flags,
# normalised. The file where it lies in one of them, unless the directory
# holds both libNAME.so and libNAME.a, between which the link (-static or
# not) chooses; else the name, which the compiler looks for as it does for
# -lNAME in lodex's text (a library of the system's directories is the
# compiler's to choose: its libm.a, say, is not for a dynamic link).
function(_lodex_library_item out name file)
  set(${out} "${name}" PARENT_SCOPE)
  if(file STREQUAL "" OR NOT file MATCHES "^(.*)/([^/]+)$")
    return()
  endif()
  set(base "${CMAKE_MATCH_2}")
  _lodex_normal_dir(dir "${CMAKE_MATCH_1}")
  list(FIND ARGN "${dir}" at)
  if(at EQUAL -1)
    return()
  endif()
  set(other "")
  if(NOT name MATCHES "^:")
    if(base MATCHES "^lib(.*)\\.so$")
      set(other "lib${CMAKE_MATCH_1}.a")
    elseif(base MATCHES "^lib(.*)\\.a$")
      set(other "lib${CMAKE_MATCH_1}.so")
    endif()
  endif()
  if(other STREQUAL "" OR NOT EXISTS "${dir}/${other}")
    set(${out} "${file}" PARENT_SCOPE)
  endif()
endfunction()

# The package names of a module list: its words without the version
# operators and the versions that follow them.
function(_lodex_package_names out module_list)
  string(REGEX REPLACE "[ \t\n,]+" ";" words "${module_list}")
  set(names "")
  set(skip FALSE)
  foreach(word IN LISTS words)
    if(skip)
      set(skip FALSE)
    elseif(word MATCHES "^(=|!=|<|<=|>|>=)$")
      set(skip TRUE)
    elseif(NOT word STREQUAL "")
      list(APPEND names "${word}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Adds what the answer depends on to CMAKE_CONFIGURE_DEPENDS, so that
# configure runs again when it changes: the package files read and the
# directories searched (a directory's time changes when a file is added to
# it), for a failed answer too.
function(_lodex_watch_inputs inspect)
  execute_process(COMMAND ${_lodex_environment} "${inspect}" inputs --paths ${ARGN}
                  OUTPUT_VARIABLE inputs ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" inputs "${inputs}")
  set(existing "")
  foreach(input IN LISTS inputs)
    # What is not there cannot be watched (its parent is listed), nor the
    # root by Ninja, which takes "/" for no path.
    if(EXISTS "${input}" AND NOT input MATCHES "^/+$")
      list(APPEND existing "${input}")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${existing})
endfunction()

function(lodex_check_modules prefix)
  cmake_parse_arguments(PARSE_ARGV 1 _lodex "REQUIRED;QUIET;STATIC" "" "")
  set(modules ${_lodex_UNPARSED_ARGUMENTS})
  if(NOT modules)
    message(FATAL_ERROR "lodex_check_modules(${prefix}): no modules given")
  endif()
  set(${prefix}_FOUND FALSE PARENT_SCOPE)

  _lodex_choose_program(_lodex_environment _lodex_program)
  string(JOIN " " module_list ${modules})
  set(static "")
  if(_lodex_STATIC)
    set(static "--static")
  endif()
  set(inspect "")
  if(NOT _lodex_program)
    set(problem "the lodex program was not found (set LODEX_EXECUTABLE)")
  else()
    if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.19)  # string(JSON)
      _lodex_find_inspect(inspect)
    endif()
    execute_process(COMMAND ${_lodex_environment} "${_lodex_program}" --exists --print-errors --short-errors
                            ${static} ${modules}
                    RESULT_VARIABLE status ERROR_VARIABLE problem OUTPUT_QUIET
                    ERROR_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT _lodex_program OR NOT status EQUAL 0)
    if(inspect)
      _lodex_watch_inputs("${inspect}" ${static} ${modules})
    endif()
    set(text "lodex: ${module_list} not found:\n${problem}\n"
             "Add the directory holding their .lx files to LODEX_PATH.")
    if(_lodex_REQUIRED)
      message(FATAL_ERROR ${text})
    elseif(NOT _lodex_QUIET)
      message(STATUS ${text})
    endif()
    return()
  endif()

  _lodex_query(cflags --cflags ${static} ${modules})
  _lodex_query(ldflags --libs ${static} ${modules})
  _lodex_package_names(names "${module_list}")
  if(inspect)
    execute_process(COMMAND ${_lodex_environment} "${inspect}" json ${static} ${modules}
                    RESULT_VARIABLE status OUTPUT_VARIABLE json ERROR_QUIET)
  endif()

  # The flags in lodex's order, flag i as its kind _lodex_kind<i>, its words
  # _lodex_words<i> and its library file _lodex_file<i> (empty: none).
  set(count 0)
  if(inspect AND status EQUAL 0)
    # The answer as data: the flags typed, the versions of the packages
    # asked, the library files.
    # Each string(JSON) reads its text whole: the flags are read from the
    # text of their array, each flag from its own.
    string(JSON flags_json GET "${json}" flags)
    string(JSON flag_count LENGTH "${flags_json}")
    if(flag_count GREATER 0)
      math(EXPR last "${flag_count} - 1")
      foreach(i RANGE ${last})
        string(JSON flag GET "${flags_json}" ${i})
        string(JSON _lodex_kind${i} GET "${flag}" kind)
        string(JSON word_count LENGTH "${flag}" words)
        set(_lodex_words${i} "")
        math(EXPR last_word "${word_count} - 1")
        foreach(k RANGE ${last_word})
          string(JSON word GET "${flag}" words ${k})
          list(APPEND _lodex_words${i} "${word}")
        endforeach()
        set(_lodex_file${i} "")
        if(_lodex_kind${i} STREQUAL "lib")
          string(JSON _lodex_file${i} GET "${flag}" file)  # "" for null: not found
        endif()
      endforeach()
      set(count ${flag_count})
    endif()
    # The package that met each requirement of the question, and its version.
    string(JSON edge_count LENGTH "${json}" requires)
    math(EXPR last "${edge_count} - 1")
    set(versions "")
    foreach(i RANGE ${last})
      string(JSON from TYPE "${json}" requires ${i} from)
      if(NOT from STREQUAL "NULL")
        break()
      endif()
      string(JSON to GET "${json}" requires ${i} to)
      string(JSON package_count LENGTH "${json}" packages)
      math(EXPR last_package "${package_count} - 1")
      foreach(k RANGE ${last_package})
        string(JSON key GET "${json}" packages ${k} key)
        if(key STREQUAL to)
          string(JSON version GET "${json}" packages ${k} version)
          list(APPEND versions "${version}")
          break()
        endif()
      endforeach()
    endforeach()
    _lodex_watch_inputs("${inspect}" ${static} ${modules})
  else()
    # lodex's words, typed by their beginnings.
    foreach(word IN LISTS cflags)
      set(_lodex_kind${count} "cflags-other")
      if(word MATCHES "^-I")
        set(_lodex_kind${count} "include-dir")
      endif()
      set(_lodex_words${count} "${word}")
      set(_lodex_file${count} "")
      math(EXPR count "${count} + 1")
    endforeach()
    foreach(word IN LISTS ldflags)
      set(_lodex_kind${count} "libs-other")
      if(word MATCHES "^-L")
        set(_lodex_kind${count} "lib-dir")
      elseif(word MATCHES "^-l")
        set(_lodex_kind${count} "lib")
      endif()
      set(_lodex_words${count} "${word}")
      set(_lodex_file${count} "")
      math(EXPR count "${count} + 1")
    endforeach()
    set(versions "")
    foreach(name IN LISTS names)
      execute_process(COMMAND ${_lodex_environment} "${_lodex_program}" --modversion "${name}"
                      OUTPUT_VARIABLE version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      list(APPEND versions "${version}")
    endforeach()
  endif()

  # An option whose argument came as a flag of its own is one option with
  # it (within the compiler's flags, or within the linker's).
  set(merged 0)
  set(i 0)
  while(i LESS count)
    set(kind "${_lodex_kind${i}}")
    set(words "${_lodex_words${i}}")
    set(file "${_lodex_file${i}}")
    math(EXPR i "${i} + 1")
    list(LENGTH words word_count)
    if(word_count EQUAL 1 AND i LESS count AND kind MATCHES "-other$")
      _lodex_takes_argument(takes "${words}")
      set(side_now "libs")
      if(kind STREQUAL "cflags-other")
        set(side_now "cflags")
      endif()
      set(side_next "libs")
      if(_lodex_kind${i} MATCHES "^(cflags-other|include-dir)$")
        set(side_next "cflags")
      endif()
      if(takes AND side_now STREQUAL side_next)
        list(APPEND words ${_lodex_words${i}})
        math(EXPR i "${i} + 1")
      endif()
    endif()
    set(_lodex_kind${merged} "${kind}")
    set(_lodex_words${merged} "${words}")
    set(_lodex_file${merged} "${file}")
    math(EXPR merged "${merged} + 1")
  endwhile()
  set(count ${merged})

  set(include_dirs "")
  set(cflags_other "")
  set(library_dirs "")
  set(normal_library_dirs "")
  set(libraries "")
  set(link_libraries "")
  set(ldflags_other "")
  math(EXPR last "${count} - 1")
  if(count GREATER 0)
    foreach(i RANGE ${last})
      if(_lodex_kind${i} MATCHES "^(include-dir|lib-dir)$")
        list(GET _lodex_words${i} -1 dir)
        if(dir MATCHES "^-[IL]")
          string(SUBSTRING "${dir}" 2 -1 dir)
        endif()
        if(_lodex_kind${i} STREQUAL "include-dir")
          list(APPEND include_dirs "${dir}")
        else()
          list(APPEND library_dirs "${dir}")
          _lodex_normal_dir(dir "${dir}")
          list(APPEND normal_library_dirs "${dir}")
        endif()
      elseif(_lodex_kind${i} STREQUAL "cflags-other")
        _lodex_option(option ${_lodex_words${i}})
        list(APPEND cflags_other "${option}")
      endif()
    endforeach()
  endif()
  # What the target links, in lodex's order: each library (the file or the
  # name) and each link option as its own item (_lodex_item<n>), and as a
  # piece of the command line (_lodex_text<n>).
  set(items 0)
  set(first_option -1)
  set(link_files "")
  if(count GREATER 0)
    foreach(i RANGE ${last})
      set(words "${_lodex_words${i}}")
      if(_lodex_kind${i} STREQUAL "lib")
        list(GET words -1 library)
        if(library MATCHES "^-l")
          string(SUBSTRING "${library}" 2 -1 library)
        endif()
        if(library STREQUAL "")
          continue()
        endif()
        list(APPEND libraries "${library}")
        _lodex_library_item(item "${library}" "${_lodex_file${i}}" ${normal_library_dirs})
        list(APPEND link_libraries "${item}")
        set(_lodex_item${items} "${item}")
        if(item STREQUAL library)
          _lodex_link_text(_lodex_text${items} "-l${library}")
        else()
          _lodex_link_text(_lodex_text${items} "${item}")
          list(APPEND link_files "${item}")
        endif()
      elseif(_lodex_kind${i} STREQUAL "libs-other")
        _lodex_option(option ${words})
        list(APPEND ldflags_other "${option}")
        _lodex_link_text(_lodex_text${items} ${words})
        if(words MATCHES "^-")
          # CMake passes a link item that starts with - on as it is.
          set(_lodex_item${items} "${_lodex_text${items}}")
          if(first_option LESS 0)
            set(first_option ${items})
          endif()
        else()
          set(_lodex_item${items} "${words}")  # a file named by its path
        endif()
      else()
        continue()
      endif()
      math(EXPR items "${items} + 1")
    endforeach()
  endif()
  # CMake keeps one of equal link items: where an item comes again, what
  # follows the first link option goes as one piece, as lodex wrote it
  # (-Wl,--push-state ... -Wl,--pop-state twice stays twice).
  set(target_links "")
  set(unique "")
  set(repeated FALSE)
  if(items GREATER 0)
    math(EXPR last_item "${items} - 1")
    foreach(n RANGE ${last_item})
      list(FIND unique "${_lodex_item${n}}" at)
      if(at GREATER -1)
        set(repeated TRUE)
      endif()
      list(APPEND unique "${_lodex_item${n}}")
    endforeach()
    set(piece "")
    foreach(n RANGE ${last_item})
      if(repeated AND first_option GREATER -1 AND NOT n LESS first_option)
        list(APPEND piece "${_lodex_text${n}}")
      else()
        list(APPEND target_links "${_lodex_item${n}}")
      endif()
    endforeach()
    if(NOT piece STREQUAL "")
      list(JOIN piece " " piece)
      list(APPEND target_links "${piece}")
    endif()
  endif()

  set(found "")
  foreach(name version IN ZIP_LISTS names versions)
    set(${prefix}_${name}_VERSION "${version}" PARENT_SCOPE)
    list(APPEND found "${name} ${version}")
    if(NOT DEFINED first_version)
      set(first_version "${version}")
    endif()
  endforeach()
  list(JOIN found ", " found)

  set(target "Lodex::${prefix}")
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED)
  endif()
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${include_dirs}"
    INTERFACE_COMPILE_OPTIONS "${cflags_other}"
    INTERFACE_LINK_DIRECTORIES "${library_dirs}"
    INTERFACE_LINK_LIBRARIES "${target_links}"
    INTERFACE_LINK_OPTIONS ""
    INTERFACE_LINK_DEPENDS "${link_files}")
  # The module list, for the package file of a library that links the
  # target (lodex_install_package_file() makes it a requirement).
  string(JOIN ", " requirement ${modules})
  set_property(TARGET ${target} PROPERTY LODEX_MODULES "${requirement}")

  if(NOT _lodex_QUIET)
    message(STATUS "lodex: found ${found}")
  endif()
  set(${prefix}_FOUND TRUE PARENT_SCOPE)
  set(${prefix}_VERSION "${first_version}" PARENT_SCOPE)
  set(${prefix}_INCLUDE_DIRS "${include_dirs}" PARENT_SCOPE)
  set(${prefix}_CFLAGS "${cflags}" PARENT_SCOPE)
  set(${prefix}_CFLAGS_OTHER "${cflags_other}" PARENT_SCOPE)
  set(${prefix}_LIBRARY_DIRS "${library_dirs}" PARENT_SCOPE)
  set(${prefix}_LIBRARIES "${libraries}" PARENT_SCOPE)
  set(${prefix}_LINK_LIBRARIES "${link_libraries}" PARENT_SCOPE)
  set(${prefix}_LDFLAGS "${ldflags}" PARENT_SCOPE)
  set(${prefix}_LDFLAGS_OTHER "${ldflags_other}" PARENT_SCOPE)
endfunction()
