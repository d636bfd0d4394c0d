// CELLPRESS's row of the conventions every program keeps: what it writes for the
// records it reads.
#include "cellpress.h"

#include "conventions.h"

namespace {
// CELLPRESS 1 <%s>: an empty field stays as it is
std::string Formatted(const Records& records) {
    std::string out;
    for (const std::string& r : records) {
        std::vector<std::string> f = Fields(r);
        if (!f[0].empty()) f[0] = "<" + f[0] + ">";
        out += Join(f) + "\n";
    }
    return out;
}
}  // namespace

KESTO_CONVENTIONS_ROW("CELLPRESS", RunCellpress, CELLPRESS_EXE, "1 <%s>", Formatted, false)
