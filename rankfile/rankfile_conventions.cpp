// RANKFILE's row of the conventions every program keeps: what it writes for the
// records it reads.
#include "rankfile.h"

#include <algorithm>

#include "conventions.h"

namespace {
// RANKFILE 1
std::string Sorted(const Records& records) {
    Records sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return Folded(Fields(a)[0]) < Folded(Fields(b)[0]);
    });
    std::string out;
    for (const std::string& r : sorted) out += r + "\n";
    return out;
}
}  // namespace

KESTO_CONVENTIONS_ROW("RANKFILE", RunRankfile, RANKFILE_EXE, "1", Sorted, false)
