#pragma once

#include "toolframe.h"

// Copies the records whose fields satisfy every criterion given on the command line.
int RunRowhound(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);

// True when the whole text matches the pattern: * takes any run, ? one character,
// everything else one character equal ignoring the case of a-z. No backtracking:
// each middle segment goes to its leftmost place, the last one to the end of the text.
bool WildcardMatch(const char* text, const char* pattern);
