#include "rowhound.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "inblocks.h"
#include "wildcard.h"

namespace {

// One criterion: its field, one of the run's identifiers, with its pattern and
// how the test must come out.
struct Condition {
    const FieldIdentifier* pField;
    bool fWildcard;
    bool fMatch;
    const char* pPattern;
};

// A criterion as the filter loop uses it, after the names are resolved.
struct Test {
    int field;
    bool fWildcard;
    bool fMatch;
    std::string_view pattern;
};

// The fields are looked at in place in the record; fields beyond its last are empty.
bool Holds(const Test& test, const FieldCuts& fields) {
    const std::string_view text(fields.Field(test.field), fields.FieldLength(test.field));
    const bool fResult = test.fWildcard ? WildcardMatch(text, test.pattern) : EqualsFolded(text, test.pattern);
    return fResult == test.fMatch;
}
// The criteria with their fields resolved.
std::vector<Test> MakeTests(const std::vector<Condition>& conditions) {
    std::vector<Test> tests;
    tests.reserve(conditions.size());
    for (const auto& condition : conditions) {
        // Every field past a piece's most is empty: the first of them stands for all.
        int field = std::min(std::max(1, static_cast<int>(*condition.pField)), kMaxPieceFields + 1);
        tests.push_back({field, condition.fWildcard, condition.fMatch, condition.pPattern});
    }
    return tests;
}

// Writes every record of the input that meets all the tests.
void FilterRecords(Tool& tool, const std::vector<Test>& tests) {
    int lastField = 1;
    for (const Test& test : tests) lastField = std::max(lastField, test.field);
    tool.ForEachRecord(lastField, [&](const FieldCuts& fields, TextWriter& out) {
        bool fPass = std::all_of(tests.begin(), tests.end(), [&](const Test& test) { return Holds(test, fields); });
        if (fPass) {
            out.PutPlain(fields.Text(), fields.Length());
            out.NewLine();
        }
    });
}

void WriteHelp(Tool& tool) {
    tool.HelpTitle("ROWHOUND, Tab Delimited File Find, Version 1.03");
    tool.Help({
        "Finds records based on field content in a tab-delimited text file database.",
        "All records that match the specified pattern(s) will be sent to the output.",
        "Input comes from standard input, and output goes to standard output.",
        "",
        "Usage:  ROWHOUND [/F] [/N] [/P] field pattern [[/N] [/P] field pattern] [...]]",
        "",
        " /F         The first line of the input contains a list of field names, and",
        "            should remain first in the output.",
        " /N         The next pattern must NOT match the field contents.",
        " /P         The next pattern may contain wildcard characters (* and ?).",
        " field      The field number or name to be compared (1 = first field).",
        "            If more than one field/pattern is specified, ALL must match.",
        " pattern    Pattern or text to match.  If the \"/P\" option is not used, the text",
        "            must match the field contents exactly.  All comparisons are case",
        "            insensitive.",
        "",
    });
    tool.HelpLimits();
}

}  // namespace

int RunRowhound(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("ROWHOUND", in, out, err);
    std::vector<Condition> conditions;
    bool fNegate = false;
    bool fWildcard = false;
    ProgramStart start;
    start.onLetter = [&](char letter, const std::string&, size_t&) {
        switch (letter) {
            case 'N':
                fNegate = true;
                return true;
            case 'P':
                fWildcard = true;
                return true;
            default:
                return false;
        }
    };
    start.onPositional = [&](size_t& i) {
        if (i + 1 < args.size()) {
            conditions.push_back({&tool.fields.Add(args[i].c_str()), fWildcard, !fNegate, args[i + 1].c_str()});
            fNegate = false;
            fWildcard = false;
            ++i;
        } else {
            // A field without a pattern makes no criterion, but its name must still exist.
            tool.fields.Add(args[i].c_str());
        }
        return 0;
    };
    start.writeHelp = WriteHelp;
    if (auto status = tool.Start(args, start)) return *status;

    std::vector<Test> tests = MakeTests(conditions);
    FilterRecords(tool, tests);
    return tool.Finish();
}
