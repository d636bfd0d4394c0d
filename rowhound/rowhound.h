#pragma once

#include "toolframe.h"

// Copies the records whose fields satisfy every criterion given on the command line.
int RunRowhound(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);
