// An explanation for a person at a terminal: for each module, a headline
// that says what became of it, what lodex says, the chain of requirements
// with the FILE:LINE of each, the search path with what each directory held
// for the name, and near names for one not found.
#pragma once

#include <string>
#include <vector>

#include "tools/inspect/explanation.h"

namespace lodex::inspect {

// colour: the headlines and the chosen file in terminal colours.
std::string why_text(const std::vector<ModuleExplanation>& explanations, bool colour);

}  // namespace lodex::inspect
