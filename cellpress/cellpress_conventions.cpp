// CELLPRESS's row of the conventions every program keeps: what it writes for the
// records it reads, and the command lines it answers on its own.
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

KESTO_CONVENTIONS_ROW(
    "CELLPRESS", RunCellpress, CELLPRESS_EXE, "1 <%s>", Formatted, false, OptionVariant::kFirstLetter,
    {
        {"1 %s /?", "help.txt"},
        {"1 %s /D", nullptr, "Invalid option \"/D\"."},
        {"2 fmt x", nullptr, "Too many command line arguments (\"x\")."},
        {"2 fmt x /?", nullptr, "Too many command line arguments (\"x\")."},
        {"2", nullptr, "No format string was specified."},
        {"", nullptr, "No format string was specified."},
        {"/F", nullptr, "No format string was specified."},
        {"1 %d", nullptr, "Invalid format string \"%d\": only %s (at most 4 times), %% and %q are allowed."},
        {"1 %s%s%s%s%s", nullptr,
         "Invalid format string \"%s%s%s%s%s\": only %s (at most 4 times), %% and %q are allowed."},
        {"1 %*s", nullptr, "Invalid format string \"%*s\": only %s (at most 4 times), %% and %q are allowed."},
        {"1 %%q", nullptr, "Invalid format string \"%%q\": only %s (at most 4 times), %% and %q are allowed."},
        {"1 50%", nullptr, "Invalid format string \"50%\": only %s (at most 4 times), %% and %q are allowed."},
        // a bad format is reported before the title line is read
        {"/F Name %n", nullptr, "Invalid format string \"%n\": only %s (at most 4 times), %% and %q are allowed.", true,
         "Name\nx\n"},
    },
    {Parts::kSplit, "2147483647 <%s>", "a\tb\r\n"})
