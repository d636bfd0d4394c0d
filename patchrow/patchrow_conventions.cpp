// PATCHROW's row of the conventions every program keeps: what it writes for the
// records it reads, and the command lines it answers on its own.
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

KESTO_CONVENTIONS_ROW("PATCHROW", RunPatchrow, PATCHROW_EXE, "conventions_sparse.txt A", Values, true,
                      OptionVariant::kAllLetters,
                      {
                          {"", "help.txt"},
                          {"db.txt A /F?", "help.txt"},
                          {"/I /?", "help.txt"},
                          {"/I", "format.txt"},
                          {"/i db.txt A", "format.txt"},
                          {"-AFI", "format.txt"},
                          {"/afz db.txt", nullptr, "Invalid option \"/afz\"."},
                          {"/A", nullptr, "No file name was specified."},
                          {"/F -", nullptr, "No file name was specified."},
                          {"missing.txt A", nullptr, "Can't open file \"missing.txt\"."},
                          {"/F . A", nullptr, "Can't open file \".\"."},
                          {"\"\"", nullptr, "Can't open file \"\"."},
                      },
                      {Parts::kWhole, "", "", Writes::kAsItReads, Threads::kNone})
