// The lodex program's front end (lodex.cc): what bin/lodex runs.
#pragma once

namespace lodex::front_end {

// What the kernel told the front end as it started it (the auxiliary
// vector).
struct StartFacts {
  const char* exec_name = nullptr;  // the path it was run by (AT_EXECFN), or null
  long user = -1;                   // its effective user (AT_EUID); -1 when not told
  long group = -1;                  // its effective group (AT_EGID); -1 when not told
};

// With LODEX_CACHE_DIR naming a directory it may trust, answers the run
// from the record there when every input the record rests on is as it was;
// any other run it hands to the program proper by exec. Returns the exit
// status of a run it answered; a program it cannot start ends the run
// with status 1.
int run(int argc, char** argv, char** envp, const StartFacts& facts);

// The program's name when the front end has it tell the text of an error
// that ended a run answered from the cache: then its arguments are the
// program's build id (in hex), "write" or "close" (standard output's), and
// the error number.
inline constexpr char kFrontEndReport[] = "lodex-front-end-report";

}  // namespace lodex::front_end
