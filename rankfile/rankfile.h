#pragma once

#include "recordsorter.h"
#include "toolframe.h"

// Sorts the input records on the key fields given on the command line, ignoring
// the case of a-z; records with equal keys keep their input order.
int RunRankfile(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);
// As above within the given limits (tests use small ones to make the sort spill).
int RunRankfile(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err,
                const SortLimits& limits);
