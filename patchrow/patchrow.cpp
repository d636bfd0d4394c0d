#include "patchrow.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

namespace {
// The line buffer holds one read of at most 255 characters and its NUL, so the
// longest line read whole is 254 characters and its line end.
constexpr size_t kBufferSize = 256;
constexpr size_t kReadLength = kBufferSize - 1;
constexpr int kLongestLine = static_cast<int>(kBufferSize) - 2;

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
    tool.HelpLimits("; Max number of fields = " + std::to_string(kMaxFields), kLongestLine);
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

enum class LineKind { Comment, RecordEnd, Data, FieldList, DefaultValue, Sticky };

struct SparseLine {
    LineKind kind;
    const char* pName;
    size_t nameLength;
    const char* pValue;
    size_t valueLength;
};

// Classifies one piece as read from the file: at most 255 characters, the
// line end (LF) only as its last character.
SparseLine Classify(const char* piece, size_t length) {
    SparseLine line{LineKind::RecordEnd, piece, 0, piece, 0};
    // The text ends at a NUL, as a C string would.
    if (const void* nul = std::memchr(piece, '\0', length))
        length = static_cast<size_t>(static_cast<const char*>(nul) - piece);
    if (length && piece[0] == '#') {
        line.kind = LineKind::Comment;
        return line;
    }
    const char* end = piece + length;
    if (length && end[-1] == '\n') --end;

    const char* p = piece;
    while (p < end && *p == ':') ++p;
    const char* colon = static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(end - p)));
    const char* nameEnd = colon ? colon : end;
    if (nameEnd == p) return line;  // empty line or colons only
    line.pName = p;
    line.nameLength = static_cast<size_t>(nameEnd - p);

    bool hasValue = colon && colon + 1 < end;
    if (hasValue) {
        const char* v = colon + 1;
        while (v < end && (*v == ' ' || *v == '\t')) ++v;
        line.pValue = v;
        line.valueLength = static_cast<size_t>(end - v);
    }
    if (piece[0] == ':')
        line.kind = hasValue ? LineKind::DefaultValue : LineKind::Sticky;
    else
        line.kind = hasValue ? LineKind::Data : LineKind::FieldList;
    return line;
}

struct Field {
    std::string name;
    std::string folded;  // name with a-z upper-cased, for lookups
    std::string current;
    std::string defaultValue;
    bool hasCurrent = false;
    bool hasDefault = false;
    bool sticky = false;
};

class FieldTable {
public:
    int Count() const { return static_cast<int>(fields.size()); }
    bool Full() const { return fields.size() >= static_cast<size_t>(kMaxFields); }
    Field& operator[](int i) { return fields[static_cast<size_t>(i)]; }

    void Add(const char* pName, size_t length) {
        Field field;
        field.name.assign(pName, length);
        field.folded = field.name;
        for (char& c : field.folded) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
        fields.push_back(std::move(field));
    }

    // The first field whose name matches ignoring case, or null.
    Field* Find(const char* pName, size_t length) {
        for (Field& field : fields) {
            if (field.folded.size() != length) continue;
            const char* f = field.folded.data();
            size_t k = 0;
            while (k < length && f[k] == static_cast<char>(FoldCase(static_cast<unsigned char>(pName[k])))) ++k;
            if (k == length) return &field;
        }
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
            if (field.hasCurrent)
                out.PutPlain(field.current.data(), field.current.size());
            else if (field.hasDefault)
                out.PutPlain(field.defaultValue.data(), field.defaultValue.size());
            if (!field.sticky) field.hasCurrent = false;
        }
        out.NewLine();
    }

private:
    std::vector<Field> fields;
};

// The sparse file, readable from its start as often as needed. A file that
// cannot be rewound (a pipe) is kept in memory for the second reading.
class SparseFile {
public:
    bool Open(const std::string& path) { return OpenTextFile(file, path); }

    // The stream buffer positioned at the file's start, or null if it cannot be.
    std::streambuf* FromStart(bool willRewind) {
        if (copy) {
            copy->pubseekpos(0);
            return copy.get();
        }
        if (!started) {
            started = true;
            if (willRewind && file.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in) == std::streampos(-1)) {
                std::string text((std::istreambuf_iterator<char>(file.rdbuf())), std::istreambuf_iterator<char>());
                copy = std::make_unique<std::stringbuf>(std::move(text), std::ios::in);
                return copy.get();
            }
            return file.rdbuf();
        }
        file.clear();
        if (file.rdbuf()->pubseekpos(0, std::ios::in) == std::streampos(-1)) return nullptr;
        return file.rdbuf();
    }

private:
    std::ifstream file;
    std::unique_ptr<std::stringbuf> copy;
    bool started = false;
};

// Takes the field names the file lists (or, with all, every name it uses) into the table.
void CollectFields(std::streambuf* source, FieldTable& table, bool fAll) {
    TextReader reader(source);
    const char* piece;
    size_t length;
    while (reader.Next(piece, length, kReadLength)) {
        SparseLine line = Classify(piece, length);
        if (line.kind == LineKind::Comment || line.kind == LineKind::RecordEnd) continue;
        if (table.Full()) continue;
        if (!fAll && line.kind != LineKind::FieldList) continue;
        if (table.Find(line.pName, line.nameLength)) continue;
        table.Add(line.pName, line.nameLength);
    }
}

void Convert(std::streambuf* source, FieldTable& table, TextWriter& out) {
    TextReader reader(source);
    const char* piece;
    size_t length;
    long values = 0;
    while (!out.Failed() && reader.Next(piece, length, kReadLength)) {
        SparseLine line = Classify(piece, length);
        if (line.kind == LineKind::Comment) continue;
        if (line.kind == LineKind::RecordEnd) {
            if (values > 0) table.WriteRecord(out);
            values = 0;
            continue;
        }
        Field* field = table.Find(line.pName, line.nameLength);
        if (!field) continue;
        switch (line.kind) {
            case LineKind::Data:
                field->current.assign(line.pValue, line.valueLength);
                field->hasCurrent = true;
                ++values;
                break;
            case LineKind::DefaultValue:
                field->defaultValue.assign(line.pValue, line.valueLength);
                field->hasDefault = true;
                break;
            case LineKind::Sticky:
                field->sticky = true;
                break;
            default:
                break;
        }
    }
    if (values > 0) table.WriteRecord(out);
}
}  // namespace

int RunPatchrow(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("PATCHROW", in, out, err);
    bool fHelp = false;
    bool fAll = false;
    bool fTitleLine = false;
    bool fFormat = false;
    const std::string* pFileName = nullptr;
    FieldTable table;

    int status = ScanArguments(
        tool, args, OptionVariant::AllLetters, fHelp,
        [&](char letter, const std::string&, size_t&) {
            switch (letter) {
                case 'A':
                    fAll = true;
                    return true;
                case 'F':
                    fTitleLine = true;
                    return true;
                case 'I':
                    fFormat = true;
                    return true;
                default:
                    return false;
            }
        },
        [&](size_t& i) {
            if (!pFileName)
                pFileName = &args[i];
            else if (!table.Full())
                table.Add(args[i].data(), args[i].size());
            return 0;
        });
    if (status) return status;

    if (fHelp || args.empty()) {
        WriteHelp(tool);
        return tool.Finish();
    }
    if (fFormat) {
        WriteInputFormat(tool);
        return tool.Finish();
    }
    if (!pFileName) return tool.Fail("No file name was specified.");

    SparseFile file;
    if (!file.Open(*pFileName)) return tool.Fail("Can't open file \"" + *pFileName + "\".");

    bool collect = table.Count() == 0 || fAll;
    if (collect) CollectFields(file.FromStart(true), table, fAll);
    if (fTitleLine) table.WriteHeading(tool.output);
    if (table.Count() > 0) {
        std::streambuf* source = file.FromStart(false);
        if (!source) return tool.FailAlone("Can't read file \"" + *pFileName + "\" again.");
        Convert(source, table, tool.output);
    }
    return tool.Finish();
}
