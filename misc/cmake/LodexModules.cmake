# LodexModules.cmake - find libraries with lodex from CMake.
#
#   include(LodexModules)        # or: find_package(lodex CONFIG)
#   lodex_check_modules(PNG REQUIRED "libpng >= 1.6" zlib)
#   target_link_libraries(app PRIVATE Lodex::PNG)
#
# lodex_check_modules(<prefix> [REQUIRED] [QUIET] [STATIC] <module>...)
#
# The modules form one module list, as on the lodex command line: each
# argument may be a package name or a name with a constraint, such as
# "libpng >= 1.6". When every package exists and meets its constraint, this
# creates the IMPORTED INTERFACE target Lodex::<prefix> carrying their
# include directories, compile options, link directories, libraries and link
# options (for static linking with STATIC), and sets:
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
#   <prefix>_LINK_LIBRARIES what the target links: for each -l flag the library
#                           file the linker would pick, where lodex found it,
#                           else the library's name
#
# The program is LODEX_EXECUTABLE, found on the PATH when not set; the
# environment (LODEX_PATH and the like) is passed to it unchanged. With the
# lodex-inspect beside it (LODEX_INSPECT_EXECUTABLE), the flags come typed, as
# lodex-inspect json gives them (a flag of two words, such as -framework NAME,
# stays one option), the target links the library files where they were
# found, and every input of the answer (the package files read, the search
# directories consulted) is added to CMAKE_CONFIGURE_DEPENDS: editing a
# package file, or adding one that would be found first, runs configure again
# at the next build. When cross-compiling (CMAKE_CROSSCOMPILING), lodex
# answers for the target: the one LODEX_TARGET names (a CMake variable, or the
# environment's), else CMAKE_LIBRARY_ARCHITECTURE (such as
# aarch64-linux-gnu); it runs as <target>-lodex when there is such a program,
# else as lodex for that target, and takes CMAKE_SYSROOT as its sysroot unless
# the target's profile or LODEX_SYSROOT_DIR gives one.

include_guard(GLOBAL)

# Sets <program_out> to the lodex that runs: LODEX_EXECUTABLE, found on the
# PATH when it is not set, or when cross-compiling the target's
# <target>-lodex where there is one; and <environment_out> to what goes
# before it on a command line: nothing, or when cross-compiling a
# "cmake -E env" that names the target (and the sysroot), for it and for the
# programs beside it.
function(_lodex_choose_program environment_out program_out)
  if(NOT LODEX_EXECUTABLE)
    find_program(LODEX_EXECUTABLE lodex)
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
    find_program(LODEX_INSPECT_EXECUTABLE "${name}-inspect" HINTS "${dir}" NO_DEFAULT_PATH)
  endif()
  set(${out} "${LODEX_INSPECT_EXECUTABLE}" PARENT_SCOPE)
endfunction()

# The words of the flag at index i of the JSON document, as one option (a
# flag of two words goes to CMake as one SHELL: option).
function(_lodex_json_option out json i)
  string(JSON count LENGTH "${json}" flags ${i} words)
  string(JSON first GET "${json}" flags ${i} words 0)
  if(count GREATER 1)
    string(JSON second GET "${json}" flags ${i} words 1)
    set(${out} "SHELL:${first} \"${second}\"" PARENT_SCOPE)
  else()
    set(${out} "${first}" PARENT_SCOPE)
  endif()
endfunction()

function(_lodex_strip_prefix out prefix)
  set(result "")
  string(LENGTH "${prefix}" length)
  foreach(word IN LISTS ARGN)
    string(SUBSTRING "${word}" ${length} -1 rest)
    list(APPEND result "${rest}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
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

function(lodex_check_modules prefix)
  cmake_parse_arguments(PARSE_ARGV 1 _lodex "REQUIRED;QUIET;STATIC" "" "")
  set(modules ${_lodex_UNPARSED_ARGUMENTS})
  if(NOT modules)
    message(FATAL_ERROR "lodex_check_modules(${prefix}): no modules given")
  endif()
  set(${prefix}_FOUND FALSE PARENT_SCOPE)

  _lodex_choose_program(_lodex_environment _lodex_program)
  string(JOIN " " module_list ${modules})
  if(NOT _lodex_program)
    set(problem "the lodex program was not found (set LODEX_EXECUTABLE)")
  else()
    set(static "")
    if(_lodex_STATIC)
      set(static "--static")
    endif()
    execute_process(COMMAND ${_lodex_environment} "${_lodex_program}" --exists --print-errors --short-errors
                            ${static} ${modules}
                    RESULT_VARIABLE status ERROR_VARIABLE problem OUTPUT_QUIET
                    ERROR_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT _lodex_program OR NOT status EQUAL 0)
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
  set(inspect "")
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.19)  # string(JSON)
    _lodex_find_inspect(inspect)
  endif()
  if(inspect)
    execute_process(COMMAND ${_lodex_environment} "${inspect}" json ${static} ${modules}
                    RESULT_VARIABLE status OUTPUT_VARIABLE json ERROR_QUIET)
  endif()
  if(inspect AND status EQUAL 0)
    # The answer as data: the flags typed, the versions of the packages
    # asked, the library files.
    set(include_dirs "")
    set(cflags_other "")
    set(library_dirs "")
    set(libraries "")
    set(link_libraries "")
    set(ldflags_other "")
    string(JSON flag_count LENGTH "${json}" flags)
    if(flag_count GREATER 0)
      math(EXPR last "${flag_count} - 1")
      foreach(i RANGE ${last})
        string(JSON kind GET "${json}" flags ${i} kind)
        _lodex_json_option(option "${json}" ${i})
        if(kind STREQUAL "include-dir")
          string(SUBSTRING "${option}" 2 -1 dir)
          list(APPEND include_dirs "${dir}")
        elseif(kind STREQUAL "cflags-other")
          list(APPEND cflags_other "${option}")
        elseif(kind STREQUAL "lib-dir")
          string(SUBSTRING "${option}" 2 -1 dir)
          list(APPEND library_dirs "${dir}")
        elseif(kind STREQUAL "lib")
          string(SUBSTRING "${option}" 2 -1 library)
          list(APPEND libraries "${library}")
          string(JSON file GET "${json}" flags ${i} file)
          string(JSON in_system_dir GET "${json}" flags ${i} in_system_dir)
          if(file STREQUAL "" OR in_system_dir)  # null: not found; the linker's own: stays -lNAME
            list(APPEND link_libraries "${library}")
          else()
            list(APPEND link_libraries "${file}")
          endif()
        else()
          list(APPEND ldflags_other "${option}")
        endif()
      endforeach()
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
    # What the answer depends on: configure runs again when it changes.
    execute_process(COMMAND ${_lodex_environment} "${inspect}" inputs --paths ${static} ${modules}
                    OUTPUT_VARIABLE inputs ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" inputs "${inputs}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${inputs})
  else()
    _lodex_query(include_flags --cflags-only-I ${static} ${modules})
    _lodex_query(cflags_other --cflags-only-other ${static} ${modules})
    _lodex_query(library_flags --libs-only-L ${static} ${modules})
    _lodex_query(library_names --libs-only-l ${static} ${modules})
    _lodex_query(ldflags_other --libs-only-other ${static} ${modules})
    _lodex_strip_prefix(include_dirs "-I" ${include_flags})
    _lodex_strip_prefix(library_dirs "-L" ${library_flags})
    _lodex_strip_prefix(libraries "-l" ${library_names})
    set(link_libraries "${libraries}")
    set(versions "")
    foreach(name IN LISTS names)
      execute_process(COMMAND ${_lodex_environment} "${_lodex_program}" --modversion "${name}"
                      OUTPUT_VARIABLE version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      list(APPEND versions "${version}")
    endforeach()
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
    INTERFACE_LINK_LIBRARIES "${link_libraries}"
    INTERFACE_LINK_OPTIONS "${ldflags_other}")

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
