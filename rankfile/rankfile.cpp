/*
 * Runs the RANKFILE tool. It turns its switches and field arguments into a sort key and fills in
 * the thread and memory limits the caller left at zero. It then feeds every record to a
 * RecordSorter and writes them sorted. An error, including lack of memory, ends in a single
 * message after the output so far is flushed.
 */
#include "rankfile.h"

#include <new>
#include <vector>

#include "inblocks.h"
#include "recordsorter.h"
#include "sortkey.h"

namespace {

void WriteHelp(Tool& tool) {
    tool.HelpTitle("RANKFILE, Tab Delimited File Sort, Version 1.02");
    tool.Help({
        "Sorts a tab-delimited text file database using the specified fields as keys.",
        "Input comes from standard input, and output goes to standard output.",
        "",
        "Usage:  RANKFILE [/F] [/T] [field [field [field [...]]]]",
        "",
        " /F         The first line of the input contains a list of field names, and",
        "            should remain first in the output.",
        " /T         Fields may contain titles.  Ignore the words \"The\", \"A\", or \"An\"",
        "            at the beginning of field names when sorting.",
        " field      The field number or name to use as the sort key (1 = first field).",
        "            If more that one field is specified, the first is most significant.",
        "",
    });
    tool.HelpLimits();
}

// Reads every record, sorts and writes them; returns the status.
int SortRecords(Tool& tool, const SortKey& key, const SortLimits& limits) {
    std::string error;
    try {
        RecordSorter sorter(key, limits);
        const char* pRecord;
        size_t length;
        bool fAdded = true;
        while (fAdded && tool.ReadRecord(pRecord, length)) fAdded = sorter.Add(pRecord, length);
        // Records from an input that could not be read to its end have no known order.
        if (fAdded && tool.input.Failed()) return tool.Finish();
        if (fAdded && sorter.Finish(tool.output)) return tool.Finish();
        error = sorter.Error();
    } catch (const std::bad_alloc&) {
        error = kNotEnoughMemory;
    }
    tool.output.Flush();
    return tool.FailAlone(error);
}

}  // namespace

int RunRankfile(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    return RunRankfile(args, in, out, err, SortLimits());
}

int RunRankfile(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err,
                const SortLimits& limits) {
    Tool tool("RANKFILE", in, out, err);
    std::vector<const FieldIdentifier*> keyList;
    bool fTitle = false;
    ProgramStart start;
    start.onLetter = [&](char letter, const std::string&, size_t&) {
        // Letters other than T are left unclaimed.
        if (letter != 'T') return false;
        fTitle = true;
        return true;
    };
    start.onPositional = [&](size_t& i) {
        // Field arguments past the last key are passed over without a message.
        if (keyList.size() < SortKey::kMaxKeys) keyList.push_back(&tool.fields.Add(args[i].c_str()));
        return 0;
    };
    start.writeHelp = WriteHelp;
    if (auto status = tool.Start(args, start)) return *status;
    // Without field arguments, the first field is the key.
    if (keyList.empty()) keyList.push_back(&tool.fields.Add(1));

    std::vector<int> keys;
    for (const FieldIdentifier* pKey : keyList) keys.push_back(*pKey);
    SortLimits sharing = limits;
    // Zero means unset, so a caller's own limits take precedence over the tool's plan.
    if (!sharing.threads) sharing.threads = tool.SharingPlan().threads;
    if (!sharing.memory) sharing.memory = tool.plan.memory;
    return SortRecords(tool, SortKey(keys, fTitle), sharing);
}
