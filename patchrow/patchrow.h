#pragma once

#include "toolframe.h"

// Converts the sparse database file named on the command line into one
// tab-delimited line per record on standard output.
int RunPatchrow(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);
