#pragma once

#include "toolframe.h"

// Writes every input record with exactly the listed fields, in the listed order.
int RunColdeal(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);
