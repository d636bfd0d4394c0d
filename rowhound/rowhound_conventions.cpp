// ROWHOUND's row of the conventions every program keeps: what it writes for the
// records it reads.
#include "rowhound.h"

#include "conventions.h"

namespace {
// ROWHOUND /P 1 *
std::string Unchanged(const Records& records) {
    std::string out;
    for (const std::string& r : records) out += r + "\n";
    return out;
}
}  // namespace

KESTO_CONVENTIONS_ROW("ROWHOUND", RunRowhound, ROWHOUND_EXE, "/P 1 *", Unchanged, false)
