// WORDMILL's row of the conventions every program keeps: what it writes for the
// records it reads, and the command lines it answers on its own.
#include "wordmill.h"

#include "conventions.h"

namespace {
// WORDMILL 1 /L x y
std::string Translated(const Records& records) {
    // Builds the output WORDMILL is expected to write for "1 /L x y" from the records it is given,
    // in field mode.
    std::string out;
    for (const std::string& r : records) {
        // Only the first field is tested, since the field list is "1"; the other fields are joined
        // back unchanged.
        std::vector<std::string> f = Fields(r);
        // The field is compared in folded form with the upper-case "X", so "x" and "X" both become
        // "y", as /L matches without regard to case.
        if (Folded(f[0]) == "X") f[0] = "y";
        // Field mode ends every record with a line end, so even a last record that had none gets
        // one here.
        out += Join(f) + "\n";
    }
    return out;
}
}  // namespace

// Each row pairs a command line with the golden file it writes or the message it fails with. The
// messages are listed in the order the program checks them, so a line with several faults reports
// only the first one that applies: "/S /P /T" gets the missing database, not the conflict between
// /S and /P.
KESTO_CONVENTIONS_ROW(
    "WORDMILL", RunWordmill, WORDMILL_EXE, "1 /L x y", Translated, false, OptionVariant::kAllLetters,
    {
        {"1 /F?", "help.txt"},
        {"/I /?", "help.txt"},
        {"/I", "info.txt"},
        {"/i /L a b", "info.txt"},
        {"/S /P /I", "info.txt"},
        // the checks in their order
        {"", nullptr, "No search type (\"/L\" or \"/T[F]\") was specified."},
        {"1 2 /F", nullptr, "No search type (\"/L\" or \"/T[F]\") was specified."},
        {"/S /P", nullptr, "No search type (\"/L\" or \"/T[F]\") was specified."},
        {"/P-3 /L a b", nullptr, "Invalid option \"/P-3\"."},
        {"\"/P 3\" /L a b", nullptr, "Invalid option \"/P 3\"."},
        {"/T", nullptr, "The translation database was not specified."},
        {"/TF", nullptr, "The translation database was not specified."},
        {"/L", nullptr, "The translation text strings were not specified."},
        {"/L a", nullptr, "The translation text strings were not specified."},
        {"/L a b /P", nullptr, "Unexpected parameter \"/P\"."},
        {"/T nofile a b c", nullptr, "Unexpected parameter \"c\"."},
        {"/LT nofile a b c", nullptr, "Unexpected parameter \"c\"."},
        {"/S /P /L a b", nullptr, "The \"/S\" or \"/W\" options cannot be used with the \"/P[n]\" option.", false},
        {"/W /P3 /L a b", nullptr, "The \"/S\" or \"/W\" options cannot be used with the \"/P[n]\" option.", false},
        {"/PS /L a b", nullptr, "The \"/S\" or \"/W\" options cannot be used with the \"/P[n]\" option.", false},
        {"/S /P /T", nullptr, "The translation database was not specified."},
        {"/F /L a b", nullptr, "The \"/F\" option cannot be used without specifying at least one field.", false},
        {"/S /P /F /T nofile", nullptr, "The \"/S\" or \"/W\" options cannot be used with the \"/P[n]\" option.",
         false},
        {"/F /T /no/such/file", nullptr, "The \"/F\" option cannot be used without specifying at least one field.",
         false},
        {"/T /no/such/file", nullptr, "Can't open file \"/no/such/file\"."},
        {"/T \"\"", nullptr, "Can't open file \"\"."},
        {"/T /tmp", nullptr, "Can't open file \"/tmp\"."},
        {"name /L a b", nullptr, "Field name \"name\" does not exist."},
        {"1 first second /L a b", nullptr, "Field name \"first\" does not exist."},
    },
    {Parts::kSplit, "2147483647 /L a b", "a\tb\r\n"})
