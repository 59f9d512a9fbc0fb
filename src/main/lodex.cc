// The lodex program.
#include "main/run.h"

int main(int argc, char** argv) { return run_lodex(argc, argv); }
