#include "coldeal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "inblocks.h"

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

// Field by field, for a record that lacks a field listed or does not fit the
// writer's buffer.
void WriteRearrangedSlowly(TextWriter& out, const FieldCuts& cuts, const int* pNumbers, int count) {
    const char* pText = cuts.Text();
    if (char* const pStart = out.RoomFor(static_cast<size_t>(count) * (cuts.Length() + 1), 1)) {
        char* pCur = pStart;
        for (int k = 0; k < count; ++k) {
            pCur = CopyInBlocks(pCur, pText + cuts.Start(pNumbers[k]), cuts.FieldLength(pNumbers[k]));
            *pCur++ = '\t';
        }
        pCur = out.LineEnd(pCur - 1);  // in place of the last TAB
        out.Commit(static_cast<size_t>(pCur - pStart));
        return;
    }
    for (int k = 0; k < count; ++k) {
        if (k) out.PutChar('\t');
        out.PutPlain(pText + cuts.Start(pNumbers[k]), cuts.FieldLength(pNumbers[k]));
    }
    out.NewLine();
}

inline void WriteRearranged(TextWriter& out, const FieldCuts& cuts, const int* pNumbers, int count, int lastField) {
    // No field is longer than the record, and each is followed by a TAB, the
    // last one's overwritten by the line end. The record may be read kReadSlack
    // bytes past its end, so fields go in blocks.
    char* const pStart = out.RoomFor(static_cast<size_t>(count) * (cuts.Length() + 1), 1);
    if (!pStart || cuts.Found() < lastField) {
        WriteRearrangedSlowly(out, cuts, pNumbers, count);
        return;
    }
    // Every field listed is in the record: its bounds stand in the table.
    const char* pText = cuts.Text();
    const size_t* pBounds = cuts.Bounds();
    char* pCur = pStart;
    for (int k = 0; k < count; ++k) {
        const size_t start = pBounds[pNumbers[k] - 1] + 1;
        pCur = CopyInBlocks(pCur, pText + start, pBounds[pNumbers[k]] - start);
        *pCur++ = '\t';
    }
    pCur = out.LineEnd(pCur - 1);  // in place of the last TAB
    out.Commit(static_cast<size_t>(pCur - pStart));
}
}  // namespace

int RunColdeal(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("COLDEAL", in, out, err);
    std::vector<const FieldIdentifier*> fieldList;
    ProgramStart start;
    start.titleStep = TitleStep::kRead;  // the title line is rearranged like a record
    start.onPositional = [&](size_t& i) {
        if (fieldList.size() < kMaxFields) fieldList.push_back(&tool.fields.Add(args[i].c_str()));
        return 0;
    };
    start.writeHelp = WriteHelp;
    start.check = [&] { return fieldList.empty() ? tool.Fail("No fields were specified.") : 0; };
    if (auto status = tool.Start(args, start)) return *status;
    const bool fTitle = start.titleLine.Fields() > 0;

    const int count = static_cast<int>(fieldList.size());
    int numbers[kMaxFields];
    int lastField = 1;
    for (int k = 0; k < count; ++k) {
        numbers[k] = std::max(1, static_cast<int>(*fieldList[static_cast<size_t>(k)]));  // below 1 is field 1
        lastField = std::max(lastField, numbers[k]);
    }

    // Fields are cut in place from each record, only as far as the last one listed;
    // the title line is written from the cuts of its own copy.
    if (fTitle) WriteRearranged(tool.output, start.titleLine.Cuts(), numbers, count, lastField);
    tool.ForEachRecord(lastField, [&](const FieldCuts& cuts, TextWriter& writer) {
        WriteRearranged(writer, cuts, numbers, count, lastField);
    });
    return tool.Finish();
}
