# LodexPackageFile.cmake - install a lodex package file made from a target.
#
#   find_package(lodex CONFIG)   # or: include(LodexPackageFile)
#   lodex_install_package_file(TARGET foo DESCRIPTION "Does foo things")
#
# lodex_install_package_file(TARGET <target>
#                            [NAME <name>] [DESCRIPTION <text>] [VERSION <version>]
#                            [URL <url>] [LICENSE <spdx-expression>]
#                            [REQUIRES <module>...] [REQUIRES_PRIVATE <module>...]
#                            [CONFLICTS <module>...]
#                            [DESTINATION <dir>] [LIBDIR <dir>] [INCLUDEDIR <dir>]
#                            [COMPONENT <component>] [ABSOLUTE])
#
# Installs <name>.lx for a library target (STATIC, SHARED or INTERFACE),
# written from what the target tells its users, so that the file says what a
# build against the installed library needs, and nothing else:
#
#   Cflags        -I for the target's INTERFACE_INCLUDE_DIRECTORIES in their
#                 install form ($<INSTALL_INTERFACE:...>; $<BUILD_INTERFACE:...>
#                 is left out; a relative directory is under the prefix),
#                 -D for INTERFACE_COMPILE_DEFINITIONS, INTERFACE_COMPILE_OPTIONS
#   Libs          -L${libdir} -l<output name> (not for an INTERFACE library),
#                 INTERFACE_LINK_OPTIONS, and the public libraries of
#                 INTERFACE_LINK_LIBRARIES
#   Libs.private  the libraries a static library links privately
#                 ($<LINK_ONLY:...>); a shared library's private libraries
#                 are its own business and are not written
#   Requires      the lodex packages the target links publicly: targets made
#                 by lodex_check_modules() (their module list, constraints
#                 included), targets with a package file of their own (made
#                 by an earlier call), and REQUIRES
#   Requires.private  the same, linked privately by a static library, and
#                 REQUIRES_PRIVATE
#
# A library given as a file becomes -lNAME, with -L for its directory unless
# that is one the linker searches anyway (CMAKE_<LANG>_IMPLICIT_LINK_DIRECTORIES),
# so system libraries stay -l words; a plain name (m, dl) becomes -lNAME;
# Threads::Threads becomes -pthread. CMake does not tell a static library's
# public library files from its private ones: a library a static library
# links by its path goes to Libs.private (name a public one as a lodex
# package, or by its name). A generator expression it cannot turn
# into flags (one that depends on the configuration or the language, say) is
# an error at configure time naming the property, never a broken file.
#
# The file is written at install time, so that a prefix given then
# (cmake --install build --prefix DIR) is the one it names. Its prefix is
# relative to the file's own place (prefix=${lxfiledir}/../.. for the
# default destination), so that the installed tree can be moved as a whole
# and still answers right; with ABSOLUTE it is the install prefix itself.
#
# NAME defaults to the target's OUTPUT_NAME, else its name; VERSION to the
# target's VERSION, else PROJECT_VERSION; DESCRIPTION to
# PROJECT_DESCRIPTION; URL to PROJECT_HOMEPAGE_URL. DESTINATION defaults to
# ${CMAKE_INSTALL_LIBDIR}/lodex (share/lodex for an INTERFACE library, which
# holds no architecture's files), LIBDIR and INCLUDEDIR to
# CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR: where the library and
# its headers are installed, relative to the prefix.

include_guard(GLOBAL)
include(GNUInstallDirs)

# Sets <out> to the target's property, empty when it has none.
function(_lodex_pf_property out target property)
  get_target_property(value ${target} ${property})
  if(value MATCHES "-NOTFOUND$")
    set(value "")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Sets <out> to the first of the values that is neither empty nor a
# -NOTFOUND of get_target_property; "" when there is none.
function(_lodex_pf_first out)
  foreach(value IN LISTS ARGN)
    if(NOT value STREQUAL "" AND NOT value MATCHES "-NOTFOUND$")
      set(${out} "${value}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# Fails the configuration with a message that names the function.
function(_lodex_pf_fail target)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "lodex_install_package_file(TARGET ${target}): ${text}")
endfunction()

# Sets <out> to the item in its install form: "" for what only the build
# tree uses, the inside of $<INSTALL_INTERFACE:...>, and ${prefix} for
# $<INSTALL_PREFIX>; <private_out> to TRUE for $<LINK_ONLY:...>. Any other
# generator expression is an error naming the property.
function(_lodex_pf_install_form out private_out item target property)
  set(private FALSE)
  if(item MATCHES "^\\$<LINK_ONLY:(.*)>$")
    set(private TRUE)
    set(item "${CMAKE_MATCH_1}")
  endif()
  if(item MATCHES "^\\$<(BUILD_INTERFACE|BUILD_LOCAL_INTERFACE):.*>$")
    set(item "")
  elseif(item MATCHES "^\\$<INSTALL_INTERFACE:(.*)>$")
    set(item "${CMAKE_MATCH_1}")
  endif()
  string(REPLACE "$<INSTALL_PREFIX>" "\${prefix}" item "${item}")
  if(item MATCHES "\\$<")
    _lodex_pf_fail(${target} "${property} holds '${item}', a generator expression that cannot be "
                   "turned into the flags of a package file: give its install form with "
                   "$<INSTALL_INTERFACE:...>, or leave it to the build with $<BUILD_INTERFACE:...>")
  endif()
  set(${out} "${item}" PARENT_SCOPE)
  set(${private_out} ${private} PARENT_SCOPE)
endfunction()

# A directory of the install tree as the file names it: relative ones under
# ${prefix}, those under the configured prefix as well; a directory of the
# source or build tree is an error.
function(_lodex_pf_install_dir out dir target property)
  if(dir MATCHES "^\\\${prefix}")
    set(${out} "${dir}" PARENT_SCOPE)
    return()
  endif()
  if(NOT IS_ABSOLUTE "${dir}")
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
    return()
  endif()
  file(TO_CMAKE_PATH "${dir}" dir)
  string(LENGTH "${CMAKE_INSTALL_PREFIX}/" prefix_length)
  string(FIND "${dir}/" "${CMAKE_INSTALL_PREFIX}/" at)
  if(at EQUAL 0)
    string(SUBSTRING "${dir}" ${prefix_length} -1 rest)
    set(${out} "\${prefix}/${rest}" PARENT_SCOPE)
    return()
  endif()
  foreach(tree IN ITEMS "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
    string(FIND "${dir}/" "${tree}/" at)
    if(at EQUAL 0)
      _lodex_pf_fail(${target} "${property} names '${dir}', a directory of the build: give the "
                     "installed one with $<INSTALL_INTERFACE:...>")
    endif()
  endforeach()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# Appends the words of an option item to <list>: "SHELL:a b" is two words,
# "LINKER:a,b" one -Wl word (for link options).
function(_lodex_pf_option_words list item)
  set(words "${${list}}")
  if(item MATCHES "^SHELL:(.*)$")
    separate_arguments(split UNIX_COMMAND "${CMAKE_MATCH_1}")
    list(APPEND words ${split})
  elseif(item MATCHES "^LINKER:(.*)$")
    string(REPLACE " " "," joined "${CMAKE_MATCH_1}")
    list(APPEND words "-Wl,${joined}")
  elseif(NOT item STREQUAL "")
    list(APPEND words "${item}")
  endif()
  set(${list} "${words}" PARENT_SCOPE)
endfunction()

# Writes -l (and -L unless the linker searches the directory anyway) for a
# library file into the list <libs_var>.
function(_lodex_pf_library_file libs_var file)
  set(libs "${${libs_var}}")
  get_filename_component(dir "${file}" DIRECTORY)
  get_filename_component(name "${file}" NAME)
  if(NOT name MATCHES "^lib(.+)\\.(so|a|dylib)(\\.[0-9.]*)?$")
    set(libs "${libs};${file}")
  else()
    set(library "${CMAKE_MATCH_1}")
    set(implicit ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES} /lib /usr/lib)
    file(REAL_PATH "${dir}" real_dir)
    set(system FALSE)
    foreach(candidate IN LISTS implicit)
      if(EXISTS "${candidate}")
        file(REAL_PATH "${candidate}" candidate)
      endif()
      if(real_dir STREQUAL candidate)
        set(system TRUE)
      endif()
    endforeach()
    if(NOT system)
      list(APPEND libs "-L${dir}")
    endif()
    list(APPEND libs "-l${library}")
  endif()
  set(${libs_var} "${libs}" PARENT_SCOPE)
endfunction()

# Quotes a word for a package file's flags, as a POSIX shell reads it.
function(_lodex_pf_quote out word)
  if(word MATCHES "^[-A-Za-z0-9_./=+:,@%{}$]+$")
    set(${out} "${word}" PARENT_SCOPE)
  else()
    string(REPLACE "'" "'\\''" word "${word}")
    set(${out} "'${word}'" PARENT_SCOPE)
  endif()
endfunction()

function(_lodex_pf_join out)
  set(quoted "")
  foreach(word IN LISTS ARGN)
    _lodex_pf_quote(q "${word}")
    list(APPEND quoted "${q}")
  endforeach()
  list(JOIN quoted " " text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(lodex_install_package_file)
  cmake_parse_arguments(PARSE_ARGV 0 arg "ABSOLUTE"
                        "TARGET;NAME;DESCRIPTION;VERSION;URL;LICENSE;DESTINATION;LIBDIR;INCLUDEDIR;COMPONENT"
                        "REQUIRES;REQUIRES_PRIVATE;CONFLICTS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lodex_install_package_file: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(target "${arg_TARGET}")
  if(NOT target OR NOT TARGET "${target}")
    message(FATAL_ERROR "lodex_install_package_file: TARGET '${target}' is not a target")
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC|SHARED|INTERFACE)_LIBRARY$")
    _lodex_pf_fail(${target} "it is a ${type}, and only libraries have a package file")
  endif()

  # The file's fields: what the call gives, else what the target or the
  # project says.
  get_target_property(output_name ${target} OUTPUT_NAME)
  _lodex_pf_first(output_name "${output_name}" "${target}")
  get_target_property(target_version ${target} VERSION)
  _lodex_pf_first(name "${arg_NAME}" "${output_name}")
  _lodex_pf_first(version "${arg_VERSION}" "${target_version}" "${PROJECT_VERSION}")
  if(version STREQUAL "")
    _lodex_pf_fail(${target} "no VERSION given, and neither the target nor the project has one")
  endif()
  _lodex_pf_first(description "${arg_DESCRIPTION}" "${PROJECT_DESCRIPTION}" "${name}")
  _lodex_pf_first(url "${arg_URL}" "${PROJECT_HOMEPAGE_URL}")
  _lodex_pf_first(libdir "${arg_LIBDIR}" "${CMAKE_INSTALL_LIBDIR}")
  _lodex_pf_first(includedir "${arg_INCLUDEDIR}" "${CMAKE_INSTALL_INCLUDEDIR}")
  set(default_destination "${CMAKE_INSTALL_LIBDIR}/lodex")
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(default_destination "${CMAKE_INSTALL_DATADIR}/lodex")
  endif()
  _lodex_pf_first(destination "${arg_DESTINATION}" "${default_destination}")
  foreach(dir_name IN ITEMS libdir includedir)
    if(IS_ABSOLUTE "${${dir_name}}")
      _lodex_pf_install_dir(${dir_name} "${${dir_name}}" ${target} "${dir_name}")
    else()
      set(${dir_name} "\${prefix}/${${dir_name}}")
    endif()
  endforeach()
  if(NOT arg_ABSOLUTE AND IS_ABSOLUTE "${destination}")
    _lodex_pf_fail(${target} "DESTINATION '${destination}' is absolute: the prefix cannot be found from "
                   "the file's place: give a directory under the prefix, or ABSOLUTE")
  endif()

  # Compiler flags.
  set(cflags "")
  _lodex_pf_property(include_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  foreach(item IN LISTS include_dirs)
    _lodex_pf_install_form(dir private "${item}" ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT dir STREQUAL "")
      _lodex_pf_install_dir(dir "${dir}" ${target} INTERFACE_INCLUDE_DIRECTORIES)
      string(REPLACE "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}" "\${includedir}" dir "${dir}")
      list(APPEND cflags "-I${dir}")
    endif()
  endforeach()
  # Headers installed the usual way (install(TARGETS ... INCLUDES
  # DESTINATION) says nothing the target shows) are in includedir.
  if(NOT cflags)
    list(APPEND cflags "-I\${includedir}")
  endif()
  _lodex_pf_property(definitions ${target} INTERFACE_COMPILE_DEFINITIONS)
  foreach(item IN LISTS definitions)
    _lodex_pf_install_form(definition private "${item}" ${target} INTERFACE_COMPILE_DEFINITIONS)
    if(NOT definition STREQUAL "")
      string(REGEX REPLACE "^-D" "" definition "${definition}")
      list(APPEND cflags "-D${definition}")
    endif()
  endforeach()
  _lodex_pf_property(options ${target} INTERFACE_COMPILE_OPTIONS)
  foreach(item IN LISTS options)
    _lodex_pf_install_form(option private "${item}" ${target} INTERFACE_COMPILE_OPTIONS)
    _lodex_pf_option_words(cflags "${option}")
  endforeach()

  # Linker flags and requirements.
  set(libs "")
  set(libs_private "")
  set(requires ${arg_REQUIRES})
  set(requires_private ${arg_REQUIRES_PRIVATE})
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND libs "-L\${libdir}" "-l${output_name}")
  endif()
  _lodex_pf_property(link_options ${target} INTERFACE_LINK_OPTIONS)
  foreach(item IN LISTS link_options)
    _lodex_pf_install_form(option private "${item}" ${target} INTERFACE_LINK_OPTIONS)
    _lodex_pf_option_words(libs "${option}")
  endforeach()
  _lodex_pf_property(link_libraries ${target} INTERFACE_LINK_LIBRARIES)
  foreach(item IN LISTS link_libraries)
    _lodex_pf_install_form(library private "${item}" ${target} INTERFACE_LINK_LIBRARIES)
    if(library STREQUAL "")
      continue()
    endif()
    # CMake marks a static library's private items $<LINK_ONLY:...>, but
    # not a library file given by its path, public or private alike: such a
    # file is taken as what only a static link needs.
    if(type STREQUAL "STATIC_LIBRARY" AND IS_ABSOLUTE "${library}")
      set(private TRUE)
    endif()
    # Only a static library's users link what it links privately.
    if(private AND NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    if(private)
      set(libs_out libs_private)
      set(requires_out requires_private)
    else()
      set(libs_out libs)
      set(requires_out requires)
    endif()
    if(TARGET "${library}")
      get_target_property(modules ${library} LODEX_MODULES)
      get_target_property(package ${library} LODEX_PACKAGE_NAME)
      get_target_property(aliased ${library} ALIASED_TARGET)
      if(aliased)
        get_target_property(package ${aliased} LODEX_PACKAGE_NAME)
      endif()
      if(modules)
        list(APPEND ${requires_out} "${modules}")
      elseif(package)
        list(APPEND ${requires_out} "${package}")
      elseif(library STREQUAL "Threads::Threads")
        list(APPEND ${libs_out} "-pthread")
      else()
        get_target_property(imported ${library} IMPORTED)
        get_target_property(location ${library} IMPORTED_LOCATION)
        if(NOT location)
          get_target_property(location ${library} IMPORTED_LOCATION_RELEASE)
        endif()
        if(imported AND location)
          _lodex_pf_library_file(${libs_out} "${location}")
        else()
          _lodex_pf_fail(${target} "INTERFACE_LINK_LIBRARIES holds the target '${library}', which is no "
                         "lodex package: call lodex_install_package_file() for it first, find it with "
                         "lodex_check_modules(), or name its package with REQUIRES")
        endif()
      endif()
    elseif(library MATCHES "^-")
      list(APPEND ${libs_out} "${library}")
    elseif(IS_ABSOLUTE "${library}")
      _lodex_pf_library_file(${libs_out} "${library}")
    else()
      list(APPEND ${libs_out} "-l${library}")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY LODEX_PACKAGE_NAME "${name}")

  # The file, with the prefix to fill in at install time.
  _lodex_pf_join(cflags_text ${cflags})
  _lodex_pf_join(libs_text ${libs})
  _lodex_pf_join(libs_private_text ${libs_private})
  list(JOIN requires ", " requires_text)
  list(JOIN requires_private ", " requires_private_text)
  list(JOIN arg_CONFLICTS ", " conflicts_text)
  set(text "prefix=@LODEX_PACKAGE_FILE_PREFIX@\nlibdir=${libdir}\nincludedir=${includedir}\n\n")
  string(APPEND text "Name: ${name}\nDescription: ${description}\nVersion: ${version}\n")
  if(url)
    string(APPEND text "URL: ${url}\n")
  endif()
  if(arg_LICENSE)
    string(APPEND text "License: ${arg_LICENSE}\n")
  endif()
  foreach(field IN ITEMS "Requires:requires_text" "Requires.private:requires_private_text"
                         "Conflicts:conflicts_text" "Libs:libs_text" "Libs.private:libs_private_text"
                         "Cflags:cflags_text")
    string(REPLACE ":" ";" field "${field}")
    list(GET field 0 keyword)
    list(GET field 1 variable)
    if(NOT "${${variable}}" STREQUAL "")
      string(APPEND text "${keyword}: ${${variable}}\n")
    endif()
  endforeach()
  set(template "${CMAKE_CURRENT_BINARY_DIR}/lodex-package-files/${name}.lx.in")
  file(WRITE "${template}" "${text}")

  # The prefix from the file's place: one ".." for each part of the
  # destination.
  set(relative "\${lxfiledir}")
  string(REGEX REPLACE "/+$" "" parts "${destination}")
  string(REPLACE "/" ";" parts "${parts}")
  foreach(part IN LISTS parts)
    if(NOT part STREQUAL "" AND NOT part STREQUAL ".")
      string(APPEND relative "/..")
    endif()
  endforeach()
  set(component "")
  if(arg_COMPONENT)
    set(component COMPONENT "${arg_COMPONENT}")
  endif()
  set(absolute 0)
  if(arg_ABSOLUTE)
    set(absolute 1)
  endif()
  set(staged "${CMAKE_CURRENT_BINARY_DIR}/lodex-package-files/install/${name}.lx")
  install(CODE "
    if(${absolute})
      set(LODEX_PACKAGE_FILE_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    else()
      set(LODEX_PACKAGE_FILE_PREFIX [=[${relative}]=])
    endif()
    configure_file([=[${template}]=] [=[${staged}]=] @ONLY)
    if(IS_ABSOLUTE [=[${destination}]=])
      set(_lodex_destination [=[${destination}]=])
    else()
      set(_lodex_destination \"\${CMAKE_INSTALL_PREFIX}/${destination}\")
    endif()
    file(INSTALL DESTINATION \"\${_lodex_destination}\" TYPE FILE FILES [=[${staged}]=])
  " ${component})
endfunction()
