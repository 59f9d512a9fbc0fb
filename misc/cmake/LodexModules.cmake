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
#
# The program is LODEX_EXECUTABLE, found on the PATH when not set; the
# environment (LODEX_PATH and the like) is passed to it unchanged. When
# cross-compiling (CMAKE_CROSSCOMPILING), lodex answers for the target: the
# one LODEX_TARGET names (a CMake variable, or the environment's), else
# CMAKE_LIBRARY_ARCHITECTURE (such as aarch64-linux-gnu); it runs as
# <target>-lodex when there is such a program, else as lodex for that
# target, and takes CMAKE_SYSROOT as its sysroot unless the target's profile
# or LODEX_SYSROOT_DIR gives one.

include_guard(GLOBAL)

# Sets <out> to the command that runs <program> (lodex, or a program
# installed beside it), up to its arguments: the one <executable_var> names,
# found on the PATH when it is not set; when cross-compiling, the target's.
function(_lodex_choose_program out program executable_var)
  if(NOT ${executable_var})
    find_program(${executable_var} ${program})
  endif()
  set(command "${${executable_var}}")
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
                        "names the target, so ${program} answers for the build machine")
      endif()
    else()
      set(hints "")
      if(${executable_var})
        get_filename_component(hints "${${executable_var}}" DIRECTORY)
      endif()
      string(MAKE_C_IDENTIFIER "${target}" id)
      find_program(_LODEX_${id}_${program}_PROGRAM "${target}-${program}" HINTS ${hints} NO_CMAKE_FIND_ROOT_PATH)
      mark_as_advanced(_LODEX_${id}_${program}_PROGRAM)
      set(chosen "${_LODEX_${id}_${program}_PROGRAM}")
      if(NOT chosen)
        set(chosen "${${executable_var}}")
      endif()
      set(command "")
      if(chosen)
        set(command "${CMAKE_COMMAND}" -E env "LODEX_TARGET=${target}")
        if(CMAKE_SYSROOT AND NOT DEFINED ENV{LODEX_SYSROOT_DIR})
          # lx_sysrootdir is "/" when neither the profile nor the
          # environment gives a sysroot.
          execute_process(COMMAND ${command} "${chosen}" --variable=lx_sysrootdir lodex RESULT_VARIABLE status
                          OUTPUT_VARIABLE sysroot ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
          if(status EQUAL 0 AND sysroot STREQUAL "/")
            list(APPEND command "LODEX_SYSROOT_DIR=${CMAKE_SYSROOT}")
          endif()
        endif()
        list(APPEND command "${chosen}")
      endif()
    endif()
  endif()
  set(${out} "${command}" PARENT_SCOPE)
endfunction()

function(_lodex_query out)
  execute_process(COMMAND ${_lodex_command} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    set(text "")
  endif()
  # lodex escapes its flags for a POSIX shell; this undoes that.
  separate_arguments(words UNIX_COMMAND "${text}")
  set(${out} "${words}" PARENT_SCOPE)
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

  _lodex_choose_program(_lodex_command lodex LODEX_EXECUTABLE)
  string(JOIN " " module_list ${modules})
  if(NOT _lodex_command)
    set(problem "the lodex program was not found (set LODEX_EXECUTABLE)")
  else()
    set(static "")
    if(_lodex_STATIC)
      set(static "--static")
    endif()
    execute_process(COMMAND ${_lodex_command} --exists --print-errors --short-errors
                            ${static} ${modules}
                    RESULT_VARIABLE status ERROR_VARIABLE problem OUTPUT_QUIET
                    ERROR_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT _lodex_command OR NOT status EQUAL 0)
    set(text "lodex: ${module_list} not found:\n${problem}\n"
             "Add the directory holding their .lx files to LODEX_PATH.")
    if(_lodex_REQUIRED)
      message(FATAL_ERROR ${text})
    elseif(NOT _lodex_QUIET)
      message(STATUS ${text})
    endif()
    return()
  endif()

  _lodex_query(include_flags --cflags-only-I ${static} ${modules})
  _lodex_query(cflags_other --cflags-only-other ${static} ${modules})
  _lodex_query(cflags --cflags ${static} ${modules})
  _lodex_query(library_flags --libs-only-L ${static} ${modules})
  _lodex_query(library_names --libs-only-l ${static} ${modules})
  _lodex_query(ldflags_other --libs-only-other ${static} ${modules})
  _lodex_query(ldflags --libs ${static} ${modules})
  _lodex_package_names(names "${module_list}")
  set(found "")
  foreach(name IN LISTS names)
    execute_process(COMMAND ${_lodex_command} --modversion "${name}"
                    OUTPUT_VARIABLE version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(${prefix}_${name}_VERSION "${version}" PARENT_SCOPE)
    list(APPEND found "${name} ${version}")
    if(NOT DEFINED first_version)
      set(first_version "${version}")
    endif()
  endforeach()
  list(JOIN found ", " found)
  _lodex_strip_prefix(include_dirs "-I" ${include_flags})
  _lodex_strip_prefix(library_dirs "-L" ${library_flags})
  _lodex_strip_prefix(libraries "-l" ${library_names})

  set(target "Lodex::${prefix}")
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED)
  endif()
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${include_dirs}"
    INTERFACE_COMPILE_OPTIONS "${cflags_other}"
    INTERFACE_LINK_DIRECTORIES "${library_dirs}"
    INTERFACE_LINK_LIBRARIES "${libraries}"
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
  set(${prefix}_LDFLAGS "${ldflags}" PARENT_SCOPE)
  set(${prefix}_LDFLAGS_OTHER "${ldflags_other}" PARENT_SCOPE)
endfunction()
