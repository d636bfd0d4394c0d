#pragma once

#include "toolframe.h"

// Sorts the input records on the key fields given on the command line, ignoring
// the case of a-z; records with equal keys keep their input order.
int RunRankfile(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);
