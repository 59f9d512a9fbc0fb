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

// "TARGET: PATH PATH ...\n" with blanks, '#' and '$' escaped as make and
// ninja read them; false (with the path in problem) for a path no depfile
// can hold (a line end in it).
bool depfile(const std::string& target, const std::vector<std::string>& paths, std::string& text,
             std::string& problem);

}  // namespace lodex::inspect
