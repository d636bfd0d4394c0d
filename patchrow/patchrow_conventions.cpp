// PATCHROW's row of the conventions every program keeps: what it writes for the
// records it reads.
#include "patchrow.h"

#include <algorithm>

#include "conventions.h"

namespace {
// PATCHROW file A, its file made from the input: each record is one value of A
std::string Values(const Records& records) {
    std::string out;
    for (const std::string& r : records) out += r.substr(std::min(r.find_first_not_of(" \t"), r.size())) + "\n";
    return out;
}
}  // namespace

KESTO_CONVENTIONS_ROW("PATCHROW", RunPatchrow, PATCHROW_EXE, "conventions_sparse.txt A", Values, true)
