// GRIDLEAF's row of the conventions every program keeps: what it writes for the
// records it reads.
#include "gridleaf.h"

#include "conventions.h"

namespace {
// GRIDLEAF /D
std::string TableRows(const Records& records) {
    std::string out;
    for (const std::string& r : records) {
        out += "\n<TR>\n";
        for (const std::string& f : Fields(r)) out += "<TD>" + (f.empty() ? "&nbsp;" : f) + "</TD>\n";
        out += "</TR>\n";
    }
    return out;
}
}  // namespace

KESTO_CONVENTIONS_ROW("GRIDLEAF", RunGridleaf, GRIDLEAF_EXE, "/D", TableRows, false)
