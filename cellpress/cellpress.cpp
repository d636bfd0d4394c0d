/*
 * Runs CELLPRESS: reads a field and a format from the command line, checks the format inside
 * Start, then rewrites the chosen field of every record. A record whose field is present and
 * non-empty, with a Direct format, is written as one block into the writer's room. Every other
 * record goes through RecordRewriter and CellFormat::Write.
 */
#include "cellpress.h"

#include "cellformat.h"
#include "inblocks.h"

namespace {
void WriteHelp(Tool& tool) {
    tool.HelpTitle("CELLPRESS, Tab Delimited Formatter, Version 1.01");
    tool.Help({
        "Formats a field of a tab delimited text file database using a \"printf()\"",
        "format string.  Input comes from standard input, and output goes to standard",
        "output.",
        "",
        "Usage:  CELLPRESS [/F] field format",
        "",
        " /F         The first line of the input contains a list of field names.",
        " field      The number or name of the field to format (1 = first field).",
        " format     The format string.  Use %s to represent the field contents (up to 4",
        "            times).  If the format string contains spaces, you must enclose it",
        "            within quotes.  You can use %q to represent a quote in the string.",
        "",
        "Warning:  This program does no type checking and may be easily crashed with",
        "          an invalid format string.  Do not use in secure applications.",
        "",
    });
    tool.HelpLimits();
}
}  // namespace

int RunCellpress(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("CELLPRESS", in, out, err);
    FieldIdentifier& field = tool.fields.Add();
    const char* pFormat = nullptr;
    CellFormat cellFormat;
    ProgramStart start;
    start.variant = OptionVariant::kFirstLetter;
    // The first positional is the field; any positional after the format is an error.
    start.onPositional = [&](size_t& i) {
        if (pFormat) return tool.Fail("Too many command line arguments (\"" + args[i] + "\").");
        field = args[i].c_str();
        // The argument after the field is the format, whatever it starts with.
        if (i + 1 < args.size()) pFormat = args[++i].c_str();
        return 0;
    };
    start.writeHelp = WriteHelp;
    start.check = [&] {
        // Checked inside Start, so a bad format is reported before the title line is read. The
        // message quotes the format as typed, before %q substitution.
        if (!pFormat) return tool.Fail("No format string was specified.");
        std::string format = pFormat;
        SubstituteQuotes(format);
        if (!cellFormat.Parse(format))
            return tool.Fail(std::string("Invalid format string \"") + pFormat +
                             "\": only %s (at most 4 times), %% and %q are allowed.");
        return 0;
    };
    if (auto status = tool.Start(args, start)) return *status;

    const int fieldNumber = field;
    tool.ForEachRecord(fieldNumber, [&](const FieldCuts& cuts, TextWriter& writer) {
        // An empty field, a missing one and a number below 1 leave the line as it is.
        const char* pText = cuts.Field(fieldNumber);
        const size_t length = cuts.FieldLength(fieldNumber);
        if (length && cuts.Has(fieldNumber) && cellFormat.Direct()) {
            // In one piece: the record around the field, the formatted field, the
            // line end and the blocks' overrun.
            const char* pRecord = cuts.Text();
            const size_t recordLength = cuts.Length(), fieldStart = cuts.Start(fieldNumber);
            const size_t fieldEnd = cuts.End(fieldNumber);
            // The room covers the whole record, which is at least the text around the field, plus
            // the formatted field, the longest line end and 16 bytes of block overrun. When Room
            // gives none, the record falls to the slower path below.
            const size_t most = recordLength + cellFormat.Length(length) + TextWriter::kLongestLineEnd + 16;
            if (char* const pRoom = writer.Room(most)) {
                char* pOut = CopyInBlocks(pRoom, pRecord, fieldStart);
                pOut = cellFormat.WriteTo(pOut, pText, length);
                pOut = CopyInBlocks(pOut, pRecord + fieldEnd, recordLength - fieldEnd);
                pOut = writer.LineEnd(pOut);
                // Only the bytes up to pOut are committed, so the overrun past them is not
                // written.
                writer.Commit(static_cast<size_t>(pOut - pRoom));
                return;
            }
        }
        RecordRewriter rewrite(writer, cuts);
        // Only a non-empty field is formatted; EmptyFieldUnchanged expects such a record to come
        // out as it was.
        if (length && rewrite.Replace(fieldNumber)) cellFormat.Write(writer, pText, length);
        rewrite.Finish();
    });
    return tool.Finish();
}
