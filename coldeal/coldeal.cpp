#include "coldeal.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
void WriteHelp(Tool& tool) {
    tool.HelpTitle("COLDEAL, Tab Delimited File Field Swapper, Version 1.00");
    tool.Help({
        "Rearranges the field order of a tab delimited text file database.",
        "Input comes from standard input, and output goes to standard output.",
        "",
        "Usage:  COLDEAL [/F] field [field [field [...]]]",
        "",
        " /F      The first line of the input contains a list of field names.",
        " field   The field number or name to send to the output (1 = first field).",
        "         Output fields will appear in the order in which they are listed here.",
        "         It is legal to list a field more than once (to duplicate a field),",
        "         or omit fields that are part of the input (to delete fields).",
        "",
    });
    tool.HelpLimits(";  Max number of fields = " + std::to_string(kMaxFields));
}

void WriteRearranged(TextWriter& out, const FieldCuts& cuts, const int* numbers, int count) {
    size_t starts[kMaxFields], lengths[kMaxFields];
    size_t total = static_cast<size_t>(count) + 1;  // TABs between, CR LF behind
    for (int k = 0; k < count; ++k) {
        starts[k] = cuts.Start(numbers[k]);
        lengths[k] = cuts.End(numbers[k]) - starts[k];
        total += lengths[k];
    }
    const char* text = cuts.Text();
    // The record may be read kReadSlack bytes past its end, and the room is as
    // much larger, so fields go in blocks.
    if (char* p = out.Room(total + kReadSlack)) {
        for (int k = 0; k < count; ++k) {
            p = CopyInBlocks(p, text + starts[k], lengths[k]);
            *p++ = '\t';
        }
        p[-1] = '\r';
        *p = '\n';
        out.Commit(total);
        return;
    }
    for (int k = 0; k < count; ++k) {
        if (k) out.PutChar('\t');
        out.PutPlain(text + starts[k], lengths[k]);
    }
    out.NewLine();
}
}  // namespace

int RunColdeal(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("COLDEAL", in, out, err);
    FieldIdentifier fieldList[kMaxFields];
    int count = 0;
    bool fHelp = false;
    bool fTitleLine = false;

    int status = ScanArguments(
        tool, args, OptionVariant::AllLetters, fHelp,
        [&](char letter, const std::string&, size_t&) {
            if (letter != 'F') return false;
            fTitleLine = true;
            return true;
        },
        [&](size_t& i) {
            if (count < kMaxFields) fieldList[count++] = args[i].c_str();
            return 0;
        });
    if (status) return status;

    if (fHelp) {
        WriteHelp(tool);
        return tool.Finish();
    }
    if (count == 0) return tool.Fail("No fields were specified.");

    KestoLine line;
    bool fTitle = fTitleLine && tool.ReadLine(line);
    if ((status = tool.ResolveNames(line))) return status;

    int numbers[kMaxFields];
    int lastField = 1;
    for (int k = 0; k < count; ++k) {
        numbers[k] = fieldList[k];
        lastField = std::max(lastField, numbers[k]);
    }

    // Fields are cut in place from each record, only as far as the last one listed.
    FieldCuts cuts(lastField);
    if (fTitle) {
        std::string title = line.Text();
        size_t length = title.size();
        title.append(kReadSlack, '\0');
        cuts.Cut(title.data(), length);
        WriteRearranged(tool.output, cuts, numbers, count);
    }
    while (tool.ReadRecord(cuts)) WriteRearranged(tool.output, cuts, numbers, count);
    return tool.Finish();
}
