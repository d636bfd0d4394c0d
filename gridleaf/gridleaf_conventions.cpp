// GRIDLEAF's row of the conventions every program keeps: what it writes for the
// records it reads, and the command lines it answers on its own.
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

KESTO_CONVENTIONS_ROW("GRIDLEAF", RunGridleaf, GRIDLEAF_EXE, "/D", TableRows, false, OptionVariant::kFirstLetter,
                      {
                          {"/? /X extra", "help.txt"},
                          {"/I /?", "help.txt"},
                          {"/i", "template.txt"},
                          {"/I /Q", nullptr, "Invalid option \"/Q\"."},  // the template help does not stop the scan
                          {"/F table.txt", nullptr, "Invalid parameter \"table.txt\"."},
                          {"\"\"", nullptr, "Invalid parameter \"\"."},
                          {"/A /R /O /Dxyz", nullptr, "", true, ""},  // option values may be missing
                          {"/J", nullptr, "Field name \"\" does not exist.", true, ""},
                          {"/T", nullptr, "Can't open template file \"\".", true, ""},
                      },
                      {Parts::kWhole, ""})
