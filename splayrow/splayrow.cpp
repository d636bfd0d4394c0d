#include "splayrow.h"

#include <cstring>

#include "inblocks.h"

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
        for (const unsigned char* pCur = reinterpret_cast<const unsigned char*>(pDelimiters); *pCur; ++pCur)
            isDelimiter[*pCur] = true;
        fOneDelimiter = std::strlen(pDelimiters) == 1;
        oneDelimiter = pDelimiters[0];
    }

    void Expand(TextWriter& out, const FieldCuts& cuts, int fieldNumber) const {
        const char* pList = cuts.Field(fieldNumber);
        size_t listLength = cuts.FieldLength(fieldNumber);
        if (listLength == 0) return;

        // A number below 1 takes its items from field 1 but replaces no field.
        const unsigned char* pCur = reinterpret_cast<const unsigned char*>(pList);
        const unsigned char* pEnd = pCur + listLength;
        while (pCur < pEnd) {
            // An item runs to the next delimiter; delimiters side by side give none.
            const unsigned char* pStop = NextDelimiter(pCur, pEnd);
            if (pStop != pCur) {
                const unsigned char* pStart = pCur;
                const unsigned char* pLast = pStop;
                while (pStart < pLast && *pStart == ' ') ++pStart;
                while (pLast > pStart && pLast[-1] == ' ') --pLast;
                RecordRewriter::WriteReplaced(out, cuts, fieldNumber, reinterpret_cast<const char*>(pStart),
                                              static_cast<size_t>(pLast - pStart));
            }
            if (pStop == pEnd) break;
            pCur = pStop + 1;
        }
    }

private:
    // The first delimiter from pCur on, or pEnd.
    const unsigned char* NextDelimiter(const unsigned char* pCur, const unsigned char* pEnd) const {
        if (fOneDelimiter) {
            // One delimiter, as most lists have: memchr is quicker than a loop over the bytes.
            const void* pFound = std::memchr(pCur, oneDelimiter, static_cast<size_t>(pEnd - pCur));
            return pFound ? static_cast<const unsigned char*>(pFound) : pEnd;
        }
        while (pCur < pEnd && !isDelimiter[*pCur]) ++pCur;
        return pCur;
    }

    bool isDelimiter[256];
    bool fOneDelimiter;
    char oneDelimiter;
};
}  // namespace

int RunSplayrow(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("SPLAYROW", in, out, err);
    FieldIdentifier& listField = tool.fields.Add(1);
    const char* pDelimiters = ",";
    ProgramStart start;
    start.variant = OptionVariant::kFirstLetter;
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
