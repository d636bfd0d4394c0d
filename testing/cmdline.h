// Splits one command-line string into arguments the way the programs expect.
#pragma once

#include <string>
#include <vector>

// Runs of spaces and TABs separate arguments; a double quote opens a stretch that
// runs to the next double quote (or the end) and may stand inside an argument;
// backslash-quote is a literal quote; "" alone is an empty argument; * and ? stay.
std::vector<std::string> SplitCommandLine(const std::string& text);
