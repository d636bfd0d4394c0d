// COLDEAL's row of the conventions every program keeps: what it writes for the
// records it reads, and the command lines it answers on its own.
#include "coldeal.h"

#include "conventions.h"

namespace {
// COLDEAL 2 1
std::string Swapped(const Records& records) {
    std::string out;
    for (const std::string& r : records) {
        std::vector<std::string> f = Fields(r);
        out += (f.size() > 1 ? f[1] : "") + "\t" + f[0] + "\n";
    }
    return out;
}
}  // namespace

KESTO_CONVENTIONS_ROW("COLDEAL", RunColdeal, COLDEAL_EXE, "2 1", Swapped, false, OptionVariant::kAllLetters,
                      {
                          {"1 -H", "help.txt"},
                          {"-fh nosuchname", "help.txt"},
                          {"/F", nullptr, "No fields were specified."},
                          {"1 /FX", nullptr, "Invalid option \"/FX\"."},
                      },
                      {Parts::kSplit, "2147483647 1", "\ta\r\n"})
