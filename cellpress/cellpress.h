#pragma once

#include "toolframe.h"

// Rewrites one field of every record through a format of string conversions.
int RunCellpress(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);
