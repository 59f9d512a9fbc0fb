# Writes the header that gives lodex's front end the build id of the program
# proper (the GNU build-id note the linker wrote into it), so that both make
# one key for a run:
#   cmake -DPROGRAM=FILE -DOUTPUT=HEADER -P program_build_id.cmake
# The note sits among the first bytes of the file, after the headers.
file(READ "${PROGRAM}" head LIMIT 16384 HEX)
# Name size 4, descriptor size 20, type 3 (NT_GNU_BUILD_ID), "GNU" and its
# zero; in either byte order.
string(REGEX MATCH "(040000001400000003000000|000000040000001400000003)474e5500([0-9a-f]+)" found "${head}")
if(NOT found)
  message(FATAL_ERROR "${PROGRAM} has no GNU build id (it is linked with --build-id=sha1)")
endif()
string(SUBSTRING "${CMAKE_MATCH_2}" 0 40 id)
string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${id}")
set(text "// Made by scripts/program_build_id.cmake from the program proper.\n#pragma once\n#define LODEX_PROGRAM_BUILD_ID \"${escaped}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
