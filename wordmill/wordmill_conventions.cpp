// WORDMILL's row of the conventions every program keeps: what it writes for the
// records it reads.
#include "wordmill.h"

#include "conventions.h"

namespace {
// WORDMILL 1 /L x y
std::string Translated(const Records& records) {
    std::string out;
    for (const std::string& r : records) {
        std::vector<std::string> f = Fields(r);
        if (Folded(f[0]) == "X") f[0] = "y";
        out += Join(f) + "\n";
    }
    return out;
}
}  // namespace

KESTO_CONVENTIONS_ROW("WORDMILL", RunWordmill, WORDMILL_EXE, "1 /L x y", Translated, false)
