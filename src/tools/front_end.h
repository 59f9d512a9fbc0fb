// The lodex program's front end (lodex.cc): what bin/lodex runs.
#pragma once

namespace lodex::front_end {

// With LODEX_CACHE_DIR naming a directory it may trust, answers the run
// from the record there when every input the record rests on is as it was;
// any other run it hands to the program proper by exec. exec_name: the
// path the front end was run by (AT_EXECFN), or null. Returns the exit
// status of a run it answered; a program it cannot start ends the run
// with status 1.
int run(int argc, char** argv, char** envp, const char* exec_name);

// The program's name when the front end has it tell the text of an error
// that ended a run answered from the cache: then its arguments are the
// program's build id (in hex), "write" or "close" (standard output's), and
// the error number.
inline constexpr char kFrontEndReport[] = "lodex-front-end-report";

}  // namespace lodex::front_end
