#pragma once

#include "toolframe.h"

// Copies standard input to standard output, translating chosen fields or whole
// lines by a translation database file (/T) or one search and replace pair (/L).
int RunWordmill(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);
