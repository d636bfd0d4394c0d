#pragma once

#include <ctime>

#include "toolframe.h"

// Turns the input records into HTML tables, on standard output or in a series of
// linked page files, wrapped in an optional template. "%DATE%" shows the clock's
// local time.
int RunGridleaf(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);

// As above, with "%DATE%" showing the given local time instead of the clock's.
int RunGridleaf(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err,
                const std::tm& localTime);
