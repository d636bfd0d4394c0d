// SPLAYROW's row of the conventions every program keeps: what it writes for the
// records it reads, and the command lines it answers on its own.
#include "splayrow.h"

#include "conventions.h"

namespace {
// SPLAYROW 1: no commas here, so an empty list drops the record
std::string Expanded(const Records& records) {
    std::string out;
    for (const std::string& r : records)
        if (!Fields(r)[0].empty()) out += r + "\n";
    return out;
}
}  // namespace

KESTO_CONVENTIONS_ROW("SPLAYROW", RunSplayrow, SPLAYROW_EXE, "1", Expanded, false, OptionVariant::kFirstLetter,
                      {
                          {"1 /? /X", "help.txt"},
                          {"/D; /H", "help.txt"},
                          {"1 /Q", nullptr, "Invalid option \"/Q\"."},
                          {"/T", nullptr, "Invalid option \"/T\"."},
                      },
                      {Parts::kSplit, "2147483647", ""})
