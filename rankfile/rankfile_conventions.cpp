// RANKFILE's row of the conventions every program keeps: what it writes for the
// records it reads, and the command lines it answers on its own.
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

KESTO_CONVENTIONS_ROW("RANKFILE", RunRankfile, RANKFILE_EXE, "1", Sorted, false, OptionVariant::kAllLetters,
                      {
                          {"2 /h", "help.txt"},
                          {"/T? 1", "help.txt"},
                          {"/F zip city street", nullptr, "Field name \"street\" does not exist.", true,
                           "Name\tCity\nb\n", "Name\tCity\n"},
                          {"name", nullptr, "Field name \"name\" does not exist.", true, "Name\nb\n"},
                          {"/F 0", nullptr, "Field name \"0\" does not exist.", true, "Name\nb\n", "Name\n"},
                          {"/F name", nullptr, "Field name \"name\" does not exist.", true, ""},
                      },
                      {Parts::kWhole, "2147483647", "a\tb\r\n", Writes::kAtTheEnd})
