// What an answer depended on, for people and for build systems: one line
// per input, the paths a build system watches, and a Make-style depfile.
#pragma once

#include <lodex/lodex.hpp>

#include <string>
#include <vector>

namespace lodex::inspect {

// One line per input, its kind first and the fields after it separated by
// tabs:
//   file PATH                     a package file read
//   search-dir PATH listed|probed|missing
//   library-dir PATH probed|missing
//   probe PATH                    a name looked for, found or not
//   env NAME=VALUE  or  env NAME  (not set)
std::string input_lines(const Answer& answer);

// Every file and directory whose change could change the answer: the
// package files read, and the directories consulted (a directory that does
// not exist stands for its nearest ancestor that does, where it would
// appear). Each once, in order.
std::vector<std::string> watched_paths(const Answer& answer);

// The depfile that says TARGET depends on the paths, as GNU make and ninja
// both read it back: "TARGET: \" and a line per path, then an empty rule
// "PATH:" for each (as gcc -MP writes them, so that a path removed later
// does not stop make), each line ended.
//
// Blanks, '#' and ':' are written after a '\', '$' as "$$". What make or
// ninja would read as something else is refused: a tab, a line end and the
// other control characters, ; | ' " & * ? ^ < > ` (ninja ends a name there),
// = % ( [ (make reads a variable, a pattern, an archive member, a wildcard),
// a '~' that starts the path, a ':' that ends it, and a '\' not followed by
// a letter, digit or one of + , - . / _ ~ ) ] { } @ ! or a byte from 0x80.
// False for a refused target or path, with problem saying which and why.
bool depfile(const std::string& target, const std::vector<std::string>& paths, std::string& text,
             std::string& problem);

}  // namespace lodex::inspect
