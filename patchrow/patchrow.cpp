/*
 * Turns a sparse database, records of "name: value" lines ended by blank lines, into one
 * tab-delimited row per record. Classify sorts each line into a kind with its name and value;
 * FieldTable holds the output columns with each field's current value, default and stickiness;
 * SparseFile hands out the lines from the file's start on every pass, from an in-memory copy when
 * the file cannot be rewound. When the command line names no fields, or with /A, CollectFields
 * makes a first pass to build the table, and Convert then makes the pass that feeds TakeLine and
 * writes a row at each record end.
 */
#include "patchrow.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
// The line length the help screen's limits line has always named. Lines of any
// length are read whole.
constexpr int kAnnouncedLineLength = 254;

void WriteHelp(Tool& tool) {
    tool.HelpTitle("PATCHROW, Sparse Database to Tab Delimited Text File Converter, Version 1.02");
    tool.Help({
        "Usage:  PATCHROW [/A] [/F] [/I] [filename] [field [field [field [...]]]]",
        "",
        " /A         Include all database fields in the output.  Without this option,",
        "            only fields specified on the command line or explicitly listed in",
        "            the source database will be included in the output database.",
        " /F         Uses the field names as the first record of the output database.",
        " /I         Display information about the sparse database input format.",
        " filename   Name of the sparse database input file.",
        " field      The name of a field to include in the output database.",
        "            Fields will appear in the output database in the same order as they",
        "            are listed on the command line.  If this option is not specified,",
        "            then fields will appear in the order specified in the database.",
        "            Each field name should not be listed more than once.",
        "",
    });
    tool.HelpLimits("; Max number of fields = " + std::to_string(kMaxFields), kAnnouncedLineLength);
}

void WriteInputFormat(Tool& tool) {
    tool.Help({
        "SPARSE DATABASE FORMAT:",
        "",
        "Each record in the database is represented by one or more lines, terminated by",
        "by a blank line.  Each line in a record specifies the value of a single field",
        "in the following format:",
        "   field-name: value",
        "No whitespace may preceed the field-name, and the value must not be blank.",
        "",
        "The default field list (if not specified on the command line) can be specified",
        "by listing one or more fields as follows:",
        "   field-name",
        "",
        "Default values for fields can be specified as follows:",
        "   :field-name: default-value",
        "Default values should be listed before any data records.",
        "",
        "Sticky fields (fields that use the previous record for their default value)",
        "can be specified as follows:",
        "   :field-name",
        "Sticky fields should be listed before any data records.",
        "",
        "Comment lines start with a '#' character.",
        "",
    });
}

enum class LineKind { kComment, kRecordEnd, kData, kFieldList, kDefaultValue, kSticky };

struct SparseLine {
    LineKind kind;
    const char* pName;
    size_t nameLength;
    const char* pValue;
    size_t valueLength;
};

// Classifies one line by its record: the text before its first NUL (as a C
// string would end) or its line end.
SparseLine Classify(const char* pText, size_t record) {
    // An empty line, or one of colons only, keeps this default: a record end with empty name and
    // value.
    SparseLine line{LineKind::kRecordEnd, pText, 0, pText, 0};
    const char* pEnd = pText + record;
    // Only a '#' in the first byte makes a comment; " # x: 1" is a data line named " # x".
    if (pEnd > pText && pText[0] == '#') {
        line.kind = LineKind::kComment;
        return line;
    }

    const char* pCur = pText;
    while (pCur < pEnd && *pCur == ':') ++pCur;
    // The first colon after the name ends it; later ones stay in the value, so "Time: 12:30" gives
    // "Time" and "12:30".
    const char* pColon = static_cast<const char*>(std::memchr(pCur, ':', static_cast<size_t>(pEnd - pCur)));
    const char* pNameEnd = pColon ? pColon : pEnd;
    if (pNameEnd == pCur) return line;  // empty line or colons only
    line.pName = pCur;
    line.nameLength = static_cast<size_t>(pNameEnd - pCur);

    // A colon as the last character gives no value, so "Author:" is a field-list line like
    // "Author".
    bool fHasValue = pColon && pColon + 1 < pEnd;
    if (fHasValue) {
        const char* pV = pColon + 1;
        while (pV < pEnd && (*pV == ' ' || *pV == '\t')) ++pV;
        line.pValue = pV;
        line.valueLength = static_cast<size_t>(pEnd - pV);
    }
    // "A: 1" is data, "A" a field list, ":A: d" a default and ":A" a sticky mark.
    if (pText[0] == ':')
        line.kind = fHasValue ? LineKind::kDefaultValue : LineKind::kSticky;
    else
        line.kind = fHasValue ? LineKind::kData : LineKind::kFieldList;
    return line;
}

// A field's cell is its current value if it has one, else its default, else empty; the current
// value lasts one record unless the field is sticky.
struct Field {
    std::string name;
    std::string current;
    std::string defaultValue;
    bool fHasCurrent = false;
    bool fHasDefault = false;
    bool fSticky = false;
};

class FieldTable {
public:
    int Count() const { return static_cast<int>(fields.size()); }
    bool Full() const { return fields.size() >= static_cast<size_t>(kMaxFields); }

    // No duplicate check here: CollectFields checks with Find first, but a name repeated on the
    // command line gets a second column that Find never reaches, so it stays empty.
    void Add(const char* pName, size_t length) {
        fields.emplace_back();
        fields.back().name.assign(pName, length);
    }

    // The first field whose name matches ignoring case, or null.
    Field* Find(const char* pName, size_t length) {
        for (Field& field : fields)
            if (field.name.size() == length && EqualsFolded(field.name.data(), pName, length)) return &field;
        return nullptr;
    }

    void WriteHeading(TextWriter& out) const {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) out.PutChar('\t');
            // A command-line name may hold a line feed.
            out.Put(fields[i].name.data(), fields[i].name.size());
        }
        out.NewLine();
    }

    void WriteRecord(TextWriter& out) {
        for (size_t i = 0; i < fields.size(); ++i) {
            Field& field = fields[i];
            if (i) out.PutChar('\t');
            if (field.fHasCurrent)
                out.PutPlain(field.current.data(), field.current.size());
            else if (field.fHasDefault)
                out.PutPlain(field.defaultValue.data(), field.defaultValue.size());
            // A sticky field keeps its value into later records until a data line replaces it.
            if (!field.fSticky) field.fHasCurrent = false;
        }
        out.NewLine();
    }

private:
    std::vector<Field> fields;
};

// The sparse file, read line by line from its start as often as needed. A file
// that cannot be rewound (a pipe) is kept in memory during its first reading.
class SparseFile {
public:
    bool Open(const std::string& path) { return OpenTextFile(file, path); }

    // Calls onLine with every line of the file, classified; false after a read error.
    template <class OnLine>
    bool ForEachLine(OnLine onLine) {
        std::streambuf* pSource = FromStart();
        if (!pSource) return false;
        // FromStart has just set fSeekable; a copy is kept only on the first pass over a file that
        // cannot be rewound.
        bool fKeep = !pCopy && !fSeekable;
        std::string kept;
        TextReader reader(pSource);
        const char* pText;
        size_t length, record;
        while (reader.Next(pText, length, record, SIZE_MAX)) {
            // The whole line as read goes into the copy, not just its classified part, so a later
            // pass sees the same lines, text after a NUL included.
            if (fKeep) kept.append(pText, length);
            if (!onLine(Classify(pText, record))) break;
        }
        if (reader.Failed()) return false;
        if (fKeep) pCopy = std::make_unique<std::stringbuf>(std::move(kept), std::ios::in);
        return true;
    }

private:
    std::streambuf* FromStart() {
        if (pCopy) {
            pCopy->pubseekpos(0, std::ios::in);
            return pCopy.get();
        }
        if (!fStarted) {
            fStarted = true;
            // A pipe fails this seek, which marks the file for copying on this first pass.
            fSeekable = file.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in) != std::streampos(-1);
            return file.rdbuf();
        }
        // The previous pass left end-of-file set; clearing it lets the seek and the next reading
        // work.
        file.clear();
        // Null here makes ForEachLine return false, which is reported as a read error.
        if (!fSeekable || file.rdbuf()->pubseekpos(0, std::ios::in) == std::streampos(-1)) return nullptr;
        return file.rdbuf();
    }

    std::ifstream file;
    std::unique_ptr<std::stringbuf> pCopy;
    bool fStarted = false;
    bool fSeekable = false;
};

// Takes the field names the file lists (or, with all, every name it uses) into the table.
bool CollectFields(SparseFile& file, FieldTable& table, bool fAll) {
    // Every line returns true, so the pass reads the whole file even once the table is full, which
    // also leaves a pipe's copy complete for Convert.
    return file.ForEachLine([&](const SparseLine& line) {
        if (line.kind == LineKind::kComment || line.kind == LineKind::kRecordEnd) return true;
        if (table.Full()) return true;
        // Without /A only field-list lines add names; with it data, default and sticky lines do
        // too, in order of first use after the command-line fields, and names that differ only in
        // case count once.
        if (!fAll && line.kind != LineKind::kFieldList) return true;
        if (!table.Find(line.pName, line.nameLength)) table.Add(line.pName, line.nameLength);
        return true;
    });
}

// Gives the line's value to its field; returns the number of data values it added.
int TakeLine(const SparseLine& line, FieldTable& table) {
    Field* pField = table.Find(line.pName, line.nameLength);
    // Names outside the table are ignored, and field-list lines among the data do nothing on this
    // pass.
    if (!pField) return 0;
    switch (line.kind) {
        case LineKind::kData:
            pField->current.assign(line.pValue, line.valueLength);
            pField->fHasCurrent = true;
            // Only data values count, so a record holding nothing but defaults, sticky marks or
            // unknown fields writes no row.
            return 1;
        case LineKind::kDefaultValue:
            pField->defaultValue.assign(line.pValue, line.valueLength);
            pField->fHasDefault = true;
            return 0;
        case LineKind::kSticky:
            pField->fSticky = true;
            return 0;
        default:
            return 0;
    }
}

// Writes one line per record; false after a read error.
bool Convert(SparseFile& file, FieldTable& table, TextWriter& out) {
    // Data values taken since the last record end; several blank lines in a row write one row at
    // most.
    long values = 0;
    bool fRead = file.ForEachLine([&](const SparseLine& line) {
        if (line.kind == LineKind::kRecordEnd) {
            if (values > 0) table.WriteRecord(out);
            values = 0;
        } else if (line.kind != LineKind::kComment) {
            values += TakeLine(line, table);
        }
        // A failed write ends the pass early, yet the read itself still counts as successful.
        return !out.Failed();
    });
    if (fRead && values > 0) table.WriteRecord(out);
    return fRead;
}

struct Options {
    bool fAll = false;
    bool fTitleLine = false;
    bool fFormat = false;
    const std::string* pFileName = nullptr;
};

bool TakeOptionLetter(Options& options, char letter) {
    switch (letter) {
        case 'A':
            options.fAll = true;
            return true;
        case 'F':
            options.fTitleLine = true;
            return true;
        case 'I':
            options.fFormat = true;
            return true;
        default:
            return false;
    }
}

// Reads the file, once more for the field list when it must, and writes the table.
int ConvertFile(Tool& tool, const Options& options, FieldTable& table) {
    // start.check has already refused a run without a file name.
    const std::string& name = *options.pFileName;
    SparseFile file;
    if (!file.Open(name)) return tool.CantOpenFile(name);

    bool fRead = true;
    // Command-line fields without /A mean the file is read once; otherwise it is read once for the
    // table and again for the rows.
    if (table.Count() == 0 || options.fAll) fRead = CollectFields(file, table, options.fAll);
    // The heading comes before the conversion pass, so with an empty table it is one lone line
    // end, and a read error in that pass follows it.
    if (fRead && options.fTitleLine) table.WriteHeading(tool.output);
    if (fRead && table.Count() > 0) fRead = Convert(file, table, tool.output);
    if (!fRead) {
        // Flushes what was already written, such as the heading, before the error is reported.
        tool.output.Flush();
        return tool.CantReadFile(name);
    }
    return tool.Finish();
}
}  // namespace

int RunPatchrow(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("PATCHROW", in, out, err);
    Options options;
    FieldTable table;
    ProgramStart start;
    start.titleStep = TitleStep::kNone;  // its /F writes a title line
    start.onLetter = [&](char letter, const std::string&, size_t&) { return TakeOptionLetter(options, letter); };
    // The first positional argument is the file name, the others are fields.
    start.onPositional = [&](size_t& i) {
        // Field names past the table's cap are dropped.
        if (!options.pFileName)
            options.pFileName = &args[i];
        else if (!table.Full())
            table.Add(args[i].data(), args[i].size());
        return 0;
    };
    start.writeHelp = WriteHelp;
    start.fHelpWithoutArguments = true;
    // /I sets fFormat; Start is handed its address together with the writer of the format screen.
    start.pOtherScreen = &options.fFormat;
    start.writeOtherScreen = WriteInputFormat;
    start.check = [&] { return options.pFileName ? 0 : tool.Fail("No file name was specified."); };
    if (auto status = tool.Start(args, start)) return *status;
    return ConvertFile(tool, options, table);
}
