#include "splayrow.h"

#include <cstring>

namespace {
void WriteHelp(Tool& tool) {
    tool.HelpTitle("SPLAYROW, Tab Delimited File Expand, Version 1.01");
    tool.Help({
        "Replicates each record in a tab delimited text file database for each item in",
        "a list field.  Input comes from standard input, and output goes to standard",
        "output.",
        "",
        "Usage:  SPLAYROW [/F] [/Ddelimiter] field",
        "",
        " /F         The first line of the input contains a list of field names.",
        " /D         The sub-field delimiter character (default = comma (,)).",
        " field      The number or name of the list field (1 = first field).",
        "",
    });
    tool.HelpLimits();
}

// Writes one record per item of the list field: the text before the field, the
// item with its surrounding spaces removed, and the text behind the field.
class Expander {
public:
    explicit Expander(const char* pDelimiters) {
        std::memset(isDelimiter, 0, sizeof isDelimiter);
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pDelimiters); *p; ++p)
            isDelimiter[*p] = true;
    }

    void Expand(TextWriter& out, const FieldCuts& cuts, int fieldNumber) const {
        const char* list = cuts.Field(fieldNumber);
        size_t listLength = cuts.FieldLength(fieldNumber);
        if (listLength == 0) return;

        // A number below 1 takes its items from field 1 but replaces no field.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(list);
        const unsigned char* end = p + listLength;
        while (p < end) {
            while (p < end && isDelimiter[*p]) ++p;
            if (p == end) break;
            const unsigned char* start = p;
            while (p < end && !isDelimiter[*p]) ++p;
            const unsigned char* stop = p;
            while (start < stop && *start == ' ') ++start;
            while (stop > start && stop[-1] == ' ') --stop;

            RecordRewriter rewrite(out, cuts);
            if (rewrite.Replace(fieldNumber))
                out.PutPlain(reinterpret_cast<const char*>(start), static_cast<size_t>(stop - start));
            rewrite.Finish();
        }
    }

private:
    bool isDelimiter[256];
};
}  // namespace

int RunSplayrow(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("SPLAYROW", in, out, err);
    FieldIdentifier& listField = tool.fields.Add(1);
    const char* pDelimiters = ",";
    ProgramStart start;
    start.variant = OptionVariant::FirstLetter;
    start.onLetter = [&](char letter, const std::string& arg, size_t&) {
        if (letter != 'D') return false;
        pDelimiters = arg.c_str() + 2;
        return true;
    };
    start.onPositional = [&](size_t& i) {
        listField = args[i].c_str();
        return 0;
    };
    start.writeHelp = WriteHelp;
    if (auto status = tool.Start(args, start)) return *status;

    int fieldNumber = listField;
    const Expander expander(pDelimiters);
    tool.ForEachRecord(fieldNumber,
                       [&](const FieldCuts& cuts, TextWriter& writer) { expander.Expand(writer, cuts, fieldNumber); });
    return tool.Finish();
}
