// ROWHOUND's row of the conventions every program keeps: what it writes for the
// records it reads, and the command lines it answers on its own.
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

KESTO_CONVENTIONS_ROW("ROWHOUND", RunRowhound, ROWHOUND_EXE, "/P 1 *", Unchanged, false, OptionVariant::kAllLetters,
                      {
                          {"1 a /H", "help.txt"},
                          {"/N /?", "help.txt"},
                          {"1 a /NPq", nullptr, "Invalid option \"/NPq\"."},
                          // the right-most unknown name is reported; the title line stays written
                          {"/F zip 1 city x street", nullptr, "Field name \"street\" does not exist.", true,
                           "Name\tCity\nann\tOslo\n", "Name\tCity\n"},
                          {"/F zip 1", nullptr, "Field name \"zip\" does not exist.", true, "Name\tCity\nann\tOslo\n",
                           "Name\tCity\n"},
                          // no /F: every name fails; 0 is a name
                          {"name ann", nullptr, "Field name \"name\" does not exist.", true, "Name\tCity\nann\tOslo\n"},
                          {"0 x", nullptr, "Field name \"0\" does not exist."},
                          // /F with empty input: names fail and nothing is written
                          {"/F name ann", nullptr, "Field name \"name\" does not exist.", true, ""},
                      },
                      {Parts::kSplit, "2147483647 \"\"", "a\tb\r\n"})
