// A file a tool writes for a build: whole or not at all, never through a
// name someone else could have prepared, never replacing what is not a
// regular file.
#pragma once

#include <string>
#include <string_view>

#include "base/io.h"

namespace lodex::inspect {

// Writes text as the content of the file at path:
//  - a regular file or nothing there: the text goes into a new file in the
//    same directory, created exclusively under a name nobody can predict,
//    that is then renamed over path (readers see the old content or the
//    new, never a part; runs writing the same file at once all succeed).
//    The file keeps its permissions; a new one gets 0666 less the umask.
//  - a symbolic link (or a chain of them): what it points to is written so,
//    and the link stays; where it points to nothing, that file is created.
//  - a FIFO or a device: written in place, as a shell's '>' does.
//  - a directory, a socket, a place that cannot be written: false.
// False with the reason (strerror's text) in problem. Every call on the
// file and on the temporary one is io's.
bool replace_file(const std::string& path, std::string_view text, std::string& problem,
                  const lodex::impl::Io& io = lodex::impl::system_io());

}  // namespace lodex::inspect
