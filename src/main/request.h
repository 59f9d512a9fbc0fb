// The request stage and the output stage of a run.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pkg/pkg.h"

// Looks up every package the request names and tests its constraint; the
// ones that pass are added to packages. Every item is processed, and a line
// is appended to the log (when there is one) for each. Returns true when all
// passed.
bool process_package_args(const std::string& text, std::vector<Package*>& packages, FILE* log);

// True when the package, or anything it requires, was loaded from an
// uninstalled variant.
bool pkg_uninstalled(const Package* package);

// Answers the request made by the words the option parser left (argv[1] on)
// and returns the exit status.
int answer_request(int argc, char** argv);
