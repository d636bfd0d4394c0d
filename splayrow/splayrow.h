#pragma once

#include "toolframe.h"

// Writes one copy of every record for each item of its list field, the list
// field holding that item alone.
int RunSplayrow(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);
