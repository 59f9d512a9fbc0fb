# lodex_sbom(): a software bill of materials of what lodex answers for some
# modules, written at build time by lodex-inspect sbom.
#
#   lodex_sbom(<name> OUTPUT <file> [FORMAT cyclonedx-1.6|spdx-2.3|spdx-3.0]
#              [STATIC] [ALL] MODULES <module>...)
#
# adds the custom target <name> (built by default with ALL) that writes
# <file> (relative paths are relative to the current binary directory): the
# packages of the closure of <module>... with their licences and origin, the
# requirements between them and the library files the answer links with
# their SHA-256, as lodex-inspect(1) describes. FORMAT defaults to
# cyclonedx-1.6; STATIC gives the answer for static linking. The file is
# replaced whole, or not at all when the answer fails (the build fails with
# lodex's messages); SOURCE_DATE_EPOCH in the build's environment makes it
# the same bytes every time. The program is LODEX_INSPECT_EXECUTABLE, else
# the lodex-inspect beside LODEX_EXECUTABLE, else the one on the PATH; when
# cross-compiling, LODEX_TARGET (or CMAKE_LIBRARY_ARCHITECTURE) names the
# target it answers for.
#
# In an install step:
#   lodex_sbom(app-sbom ALL OUTPUT app.spdx.json FORMAT spdx-2.3 MODULES "libpng >= 1.6" zlib)
#   install(FILES "${CMAKE_CURRENT_BINARY_DIR}/app.spdx.json" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
#
# Run as a script (cmake -P) by the target, it writes the file.

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED LODEX_SBOM_OUTPUT)
  if(IS_SYMLINK "${LODEX_SBOM_OUTPUT}" OR IS_DIRECTORY "${LODEX_SBOM_OUTPUT}")
    message(FATAL_ERROR "lodex_sbom: ${LODEX_SBOM_OUTPUT} is not a regular file; it is not replaced")
  endif()
  set(arguments sbom "--format=${LODEX_SBOM_FORMAT}")
  if(LODEX_SBOM_STATIC)
    list(APPEND arguments --static)
  endif()
  string(RANDOM LENGTH 16 suffix)
  set(temporary "${LODEX_SBOM_OUTPUT}.${suffix}.tmp")
  set(environment "")
  if(NOT "${LODEX_SBOM_TARGET}" STREQUAL "")
    set(environment "${CMAKE_COMMAND}" -E env "LODEX_TARGET=${LODEX_SBOM_TARGET}")
  endif()
  execute_process(COMMAND ${environment} "${LODEX_SBOM_PROGRAM}" ${arguments} "${LODEX_SBOM_MODULES}"
                  OUTPUT_FILE "${temporary}" RESULT_VARIABLE status ERROR_VARIABLE messages)
  if(NOT status EQUAL 0)
    file(REMOVE "${temporary}")
    message(FATAL_ERROR "lodex_sbom: lodex-inspect sbom ${LODEX_SBOM_MODULES} failed (${status}):\n${messages}")
  endif()
  if(NOT messages STREQUAL "")
    message(WARNING "lodex_sbom: ${messages}")
  endif()
  file(RENAME "${temporary}" "${LODEX_SBOM_OUTPUT}")
  return()
endif()

include_guard(GLOBAL)
set(_LODEX_SBOM_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(lodex_sbom name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STATIC;ALL" "OUTPUT;FORMAT" "MODULES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lodex_sbom: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_OUTPUT OR NOT arg_MODULES)
    message(FATAL_ERROR "lodex_sbom: OUTPUT and MODULES are needed")
  endif()
  if(NOT arg_FORMAT)
    set(arg_FORMAT cyclonedx-1.6)
  endif()
  if(NOT arg_FORMAT MATCHES "^(cyclonedx-1\\.6|spdx-2\\.3|spdx-3\\.0)$")
    message(FATAL_ERROR "lodex_sbom: unknown FORMAT '${arg_FORMAT}' (cyclonedx-1.6, spdx-2.3 or spdx-3.0)")
  endif()
  if(NOT LODEX_INSPECT_EXECUTABLE)
    set(hints "")
    if(LODEX_EXECUTABLE)
      get_filename_component(hints "${LODEX_EXECUTABLE}" DIRECTORY)
    endif()
    find_program(LODEX_INSPECT_EXECUTABLE lodex-inspect HINTS ${hints})
  endif()
  if(NOT LODEX_INSPECT_EXECUTABLE)
    message(FATAL_ERROR "lodex_sbom: lodex-inspect was not found (set LODEX_INSPECT_EXECUTABLE)")
  endif()
  set(target "")
  if(CMAKE_CROSSCOMPILING)
    set(target "${CMAKE_LIBRARY_ARCHITECTURE}")
    if(DEFINED LODEX_TARGET)
      set(target "${LODEX_TARGET}")
    endif()
  endif()
  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  list(JOIN arg_MODULES " " modules)
  set(all "")
  if(arg_ALL)
    set(all ALL)
  endif()
  set(static OFF)
  if(arg_STATIC)
    set(static ON)
  endif()
  add_custom_target("${name}" ${all}
                    COMMAND "${CMAKE_COMMAND}" "-DLODEX_SBOM_OUTPUT=${output}" "-DLODEX_SBOM_FORMAT=${arg_FORMAT}"
                            "-DLODEX_SBOM_STATIC=${static}" "-DLODEX_SBOM_MODULES=${modules}"
                            "-DLODEX_SBOM_PROGRAM=${LODEX_INSPECT_EXECUTABLE}"
                            "-DLODEX_SBOM_TARGET=${target}" -P "${_LODEX_SBOM_SCRIPT}"
                    BYPRODUCTS "${output}"
                    COMMENT "lodex: the bill of materials of ${modules} (${arg_FORMAT})"
                    VERBATIM)
endfunction()
