#include "wordmill.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <ios>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "escapes.h"
#include "inblocks.h"
#include "translate.h"

namespace {
constexpr int kMaxFieldArguments = 20;
constexpr int kSelectableFields = 32;

void WriteHelp(Tool& tool) {
    tool.HelpTitle("WORDMILL, Tab Delimited File Translate, Version 1.05");
    tool.Help({
        "Translates fields in a tab delimited text file database or entire lines.",
        "Input comes from standard input, and output goes to standard output.",
        "",
        "Usage 1:  WORDMILL [options] [fields] /T[F] file [searchfield replacefield]",
        "Usage 2:  WORDMILL [options] [fields] /L searchtext replacetext",
        "Usage 3:  WORDMILL /I",
        "",
        " options  [/F] [/P[n]|/S|/W]",
        "   /F        The first line of the input contains a list of field names.",
        "   /P[n]     Search text may contain a pattern with wildcard characters (?*).",
        "             If \"n\" is specified, the replacement operation will be repeated",
        "             up to \"n\" times for each field (where \"n\" is a decimal number),",
        "             or until the pattern is no-longer matched.",
        "   /S        Replace all occurrences of the search substring (case sensitive).",
        "   /W        Same as \"/S\" except only matches whole words.",
        "",
        " fields   List of field numbers or names to translate (separated by spaces).",
        "          Field numbers start at 1, which represents the left-most field.",
        "          If no fields are specified, the entire line will be translated.",
        "",
        " /T[F]    Use a tab delimited text file translation database (\"file\").",
        "          Use the \"F\" if the first line of the file contains field names.",
        "          The system will normally scan the translation database from top to",
        "          bottom until the first match is found, and then do the replacement.",
        "          However, if the \"n\" option is specified in the \"/P[n]\" option, the",
        "          system will apply ALL lines in the translation database \"n\" times.",
        " file          File name of tab delimited text file translation database.",
        " searchfield   Number or name of field in \"file\" with search data (default 1).",
        " replacefield  Number or name of field in \"file\" with replace data (default 2).",
        "",
        " /L       Replace \"searchtext\" text with \"replacetext\" text strings.",
        " searchtext    Text to be replaced (type \"WORDMILL /I\" for more information).",
        " replacetext   Text replace it with (type \"WORDMILL /I\" for more information).",
        "",
        " /I       Display help information about the search and replace strings.",
        "",
    });
    tool.HelpLine("Case insensitive unless otherwise specified.  Max line length " + std::to_string(kMaxLineLength) +
                  " characters.");
}

void WriteInfo(Tool& tool) {
    tool.Help({
        "SEARCH STRINGS:",
        "",
        "When the \"/P[n]\" option is used, the characters '*' and '?' have special",
        "meanings in search strings, as follows:",
        "",
        " *   Matches any string of zero or more characters.",
        " ?   Matches any single character.",
        "",
        "REPLACE STRINGS:",
        "",
        "When the \"/P[n]\" option is used, the characters '*' and '\\' have special",
        "meanings in replace strings, as follows:",
        "",
        " *   Inserts the text matched by the corresponding '*' in the search string",
        "     (e.g. the second '*' in the replace string corresponds to the second '*'",
        "     in the search string).  If there is no corresponding '*' in the search",
        "     string, this inserts the entire text of the string from the input field.",
        " \\0  Inserts the entire text of the string from the input field.",
        " \\1  Inserts the text matched by the first '*' in the search string.",
        " ...",
        " \\9  Inserts the text matched by the ninth '*' in the search string.",
        " \\*  Inserts a single asterisk character ('*').",
        " \\\\  Inserts a single backslash character ('\\').",
        "",
        "COMMAND LINE:",
        "",
        "The '\\' character always has a special meaning when used in a search or",
        "replace string on the command line -- it introduces an escape sequence.",
        "The following special escape sequences may be used on the command line:",
        "",
        "  \\a = bell               \\b = backspace            \\f = form feed",
        "  \\g = > (greater than)   \\i = | (vertical bar)     \\k = \\ (backslash)",
        "  \\l = < (less than)      \\n = newline              \\q = \" (quotation mark)",
        "  \\r = carriage return    \\s = space                \\v = vertical tab",
        "  \\\" = quotation mark     \\\\ = backslash",
        "",
        "If the strings contain spaces or escape sequence, enclose them in quotes.",
    });
}

// What the command line asked for.
struct Options {
    bool fInfo = false;
    bool fPattern = false;
    int repeatCount = 0;
    bool fSubstring = false;
    bool fWholeWord = false;
    bool fParameters = false;  // /L or /T: every later argument is a parameter
    bool fDatabase = false;
    bool fDatabaseTitle = false;
    std::vector<const FieldIdentifier*> fields;  // the first kMaxFieldArguments field arguments, in tool.fields
    std::vector<const std::string*> parameters;

    TranslateMode Mode() const {
        if (fSubstring) return fWholeWord ? TranslateMode::kWholeWord : TranslateMode::kSubstring;
        return fPattern ? TranslateMode::kPattern : TranslateMode::kExact;
    }
};

bool TakeOptionLetter(Options& options, char letter, const std::string& arg, size_t& k) {
    switch (letter) {
        case 'I':
            options.fInfo = true;
            return true;
        case 'L':
            options.fParameters = true;
            return true;
        case 'P': {
            options.fPattern = true;
            const char* pDigits = arg.c_str() + k + 1;
            options.repeatCount = static_cast<int>(std::min<int64_t>(ReadDigits(pDigits), INT_MAX));
            k = static_cast<size_t>(pDigits - arg.c_str()) - 1;
            return true;
        }
        case 'S':
            options.fSubstring = true;
            return true;
        case 'T':
            options.fParameters = true;
            options.fDatabase = true;
            if (k + 1 < arg.size() && OptionLetter(arg[k + 1]) == 'F') {
                options.fDatabaseTitle = true;
                ++k;
            }
            return true;
        case 'W':
            options.fWholeWord = true;
            options.fSubstring = true;
            return true;
        default:
            return false;
    }
}

int TakeArgument(Tool& tool, Options& options, const std::string& arg) {
    if (options.fParameters) {
        if (options.parameters.size() >= (options.fDatabase ? 3u : 2u))
            return tool.Fail("Unexpected parameter \"" + arg + "\".");
        options.parameters.push_back(&arg);
    } else if (options.fields.size() < kMaxFieldArguments) {
        options.fields.push_back(&tool.fields.Add(arg.c_str()));
    }
    return 0;
}

// The checks of the arguments after the scan, in their order; 0 or 1.
int CheckOptions(Tool& tool, const Options& options, bool fTitleLine) {
    if (!options.fParameters) return tool.Fail("No search type (\"/L\" or \"/T[F]\") was specified.");
    if (options.fDatabase && options.parameters.empty())
        return tool.Fail("The translation database was not specified.");
    if (!options.fDatabase && options.parameters.size() < 2)
        return tool.Fail("The translation text strings were not specified.");
    if (options.fSubstring && options.fPattern)
        return tool.FailAlone("The \"/S\" or \"/W\" options cannot be used with the \"/P[n]\" option.");
    if (fTitleLine && options.fields.empty())
        return tool.FailAlone("The \"/F\" option cannot be used without specifying at least one field.");
    return 0;
}

// The lines of a translation database: their texts one after another.
struct Database {
    KestoLine title;
    std::string text;
    std::vector<std::pair<size_t, size_t>> lines;  // offset and length in text
};

int LoadDatabase(Tool& tool, const std::string& fileName, bool fTitle, Database& database) {
    std::ifstream file;
    if (!OpenTextFile(file, fileName)) return tool.CantOpenFile(fileName);
    TextReader reader(file.rdbuf());
    const char* pPiece;
    size_t length, record;
    if (fTitle && reader.Next(pPiece, length, record, kPieceLength)) database.title.Set(pPiece, record);
    while (reader.Next(pPiece, length, record, kPieceLength)) {
        if (record == 0) continue;  // an empty line, or one starting with NUL
        database.lines.emplace_back(database.text.size(), record);
        database.text.append(pPiece, record);
    }
    if (reader.Failed()) return tool.CantReadFile(fileName);
    return 0;
}

void AddDatabaseEntries(Translator& translator, const Database& database, int searchField, int replaceField) {
    FieldCuts cuts(std::max(searchField, replaceField));
    for (const auto& [offset, length] : database.lines) {
        cuts.Cut(database.text.data() + offset, length);
        translator.Add(std::string_view(cuts.Field(searchField), cuts.FieldLength(searchField)),
                       std::string_view(cuts.Field(replaceField), cuts.FieldLength(replaceField)));
    }
}

// Resolves the names of fields in command-line order against title; 0, or 1
// after naming the first that does not exist.
int ResolveInOrder(Tool& tool, FieldList& fields, const KestoLine& title) {
    if (const char* pName = fields.ResolveNamesInOrder(&title)) {
        tool.output.Flush();
        return tool.NoSuchField(pName);
    }
    return 0;
}

// How the filter of a block ended, as RunInBlocks hands it back: through, or
// stopped at a translation past one of its limits.
enum BlockStatus : int { kThrough = 0, kTooLong, kTooMuchWork };

BlockStatus StatusOf(Translator::Overrun overrun) {
    switch (overrun) {
        case Translator::Overrun::kLength:
            return kTooLong;
        case Translator::Overrun::kWork:
            return kTooMuchWork;
        case Translator::Overrun::kNone:
            break;
    }
    return kThrough;
}

// A translator for each thread: the first takes the one given, each other a
// copy of it, made before any translates.
class Translators {
public:
    explicit Translators(Translator& first) : original(first) { first.Prepare(); }
    Translator& Next() {
        if (fTaken) return copies.emplace_back(original);
        fTaken = true;
        return original;
    }

private:
    Translator& original;
    bool fTaken = false;
    std::deque<Translator> copies;
};

// The run's status from the blocks' (BlockStatus): a pattern translation that ran
// past its limits is not written cut short.
int Finished(Tool& tool, int status) {
    const int finished = tool.Finish();
    switch (status) {
        case kTooLong:
            return tool.FailAlone("A pattern replacement made a text longer than " + std::to_string(kMaxPatternText) +
                                  " characters.");
        case kTooMuchWork:
            return tool.FailAlone("A pattern replacement needed more than " + std::to_string(kPatternWorkLimit) +
                                  " steps.");
        default:
            return finished;
    }
}

// Whole-line mode: each piece translated as one text, its line end kept.
int TranslateLines(Tool& tool, Translator& translator) {
    Translators translators(translator);
    auto makeWork = [&] {
        Translator* pOwn = &translators.Next();
        return BlockWork([pOwn](TextReader& in, TextWriter& out) {
            const char* pPiece;
            size_t length, record;
            while (in.Next(pPiece, length, record, kPieceLength)) {
                std::string_view result = pOwn->Translate(std::string_view(pPiece, record));
                if (BlockStatus status = StatusOf(pOwn->OverLimit())) return int{status};
                out.Put(result.data(), result.size());
                if (pPiece[length - 1] == '\n') out.NewLine();
            }
            return 0;
        });
    };
    return Finished(tool, RunInBlocks(tool.input, tool.output, kPieceLength, makeWork, tool.SharingPlan()));
}

// Exact lookups on one field, each record in three steps a record apart: its
// text's slot sought, what that slot points at approached, then the lookup made
// and the record written. The memory a lookup reads is on its way while the
// records before it are handled. The records held meanwhile stay where the
// reader has them: before a piece the reader might have to move them for, every
// record held is written.
class ExactFieldWork {
public:
    ExactFieldWork(const Translator& exactTranslator, int fieldNumber)
        : translator(exactTranslator),
          field(fieldNumber),
          fPlain(exactTranslator.PlainReplacements()),
          cuts(fieldNumber) {}

    int operator()(TextReader& in, TextWriter& out) {
        size_t read = 0, written = 0;
        for (;;) {
            if (written < read && !in.KeepsPieces(kPieceLength)) {
                for (; written < read; ++written) Write(ring[written % kHeld], out);
            }
            if (!cuts.Read(in, kPieceLength)) break;
            const size_t i = read++;
            Held& held = ring[i % kHeld];
            held.pText = cuts.Text();
            held.length = cuts.Length();
            held.fHas = cuts.Has(field);
            if (held.fHas) {
                held.start = cuts.Start(field);
                held.end = cuts.End(field);
                held.hash = translator.Seek(std::string_view(held.pText + held.start, held.end - held.start));
            }
            if (i >= written + 1) {
                const Held& before = ring[(i - 1) % kHeld];
                if (before.fHas) translator.Approach(before.hash);
            }
            if (i >= written + 2) Write(ring[written++ % kHeld], out);
        }
        for (; written < read; ++written) Write(ring[written % kHeld], out);
        return 0;
    }

private:
    struct Held {
        const char* pText;
        size_t length;
        size_t start;
        size_t end;
        uint32_t hash;
        bool fHas;
    };

    void Write(const Held& held, TextWriter& out) const {
        if (held.fHas) {
            out.PutPlain(held.pText, held.start);
            const std::string_view result =
                translator.Look(std::string_view(held.pText + held.start, held.end - held.start), held.hash);
            if (fPlain)
                out.PutPlain(result.data(), result.size());
            else
                out.Put(result.data(), result.size());
            out.PutPlain(held.pText + held.end, held.length - held.end);
        } else {
            out.PutPlain(held.pText, held.length);
        }
        out.NewLine();
    }

    static constexpr size_t kHeld = 4;  // at most three are held at once
    const Translator& translator;
    int field;
    bool fPlain;  // no translation holds a LF
    FieldCuts cuts;
    Held ring[kHeld];
};

// Bit k - 1 for each listed field k from 1 to kSelectableFields.
uint32_t FieldSelection(const std::vector<const FieldIdentifier*>& fieldList) {
    uint32_t selection = 0;
    for (const FieldIdentifier* pId : fieldList) {
        int number = *pId;
        if (number >= 1 && number <= kSelectableFields) selection |= uint32_t{1} << (number - 1);
    }
    return selection;
}

// Field mode: the selected fields of each record translated (bit k - 1 of
// selection for field k); every record ends with a line end. Every field of a
// record is translated before any of it goes out, so that a translation past
// its limits leaves nothing of its record written.
int TranslateFields(Tool& tool, Translator& translator, uint32_t selection) {
    int lastSelected = 0;
    while (lastSelected < kSelectableFields && selection >> lastSelected) ++lastSelected;
    const bool fOneField = (selection & (selection - 1)) == 0;  // or none
    Translators translators(translator);
    auto makeWork = [&] {
        // Exact lookups change nothing in the translator: every thread shares one
        // index, and the processor's cache holds it once.
        if (translator.Mode() == TranslateMode::kExact && lastSelected >= 1 && fOneField)
            return BlockWork(ExactFieldWork(translator, lastSelected));
        Translator* pOwn = &translators.Next();
        if (fOneField) {
            // One field or none: its translation goes out as it is made.
            const int field = lastSelected;
            return RecordWork(std::max(lastSelected, 1), [pOwn, field](const FieldCuts& cuts, TextWriter& out) {
                RecordRewriter rewrite(out, cuts);
                if (field >= 1 && cuts.Has(field)) {
                    std::string_view result =
                        pOwn->Translate(std::string_view(cuts.Field(field), cuts.FieldLength(field)));
                    if (BlockStatus status = StatusOf(pOwn->OverLimit())) return int{status};
                    rewrite.Replace(field);
                    out.Put(result.data(), result.size());
                }
                rewrite.Finish();
                return 0;
            });
        }
        // The selected fields in order, and the translations before the last,
        // held while the next are made.
        struct Held {
            int fields[kSelectableFields];
            int count = 0;
            size_t ends[kSelectableFields];
            std::vector<char> text;
        };
        auto pHeld = std::make_shared<Held>();
        for (int k = 1; k <= lastSelected; ++k)
            if (selection >> (k - 1) & 1u) pHeld->fields[pHeld->count++] = k;
        auto work = [pOwn, pHeld](const FieldCuts& cuts, TextWriter& out) {
            Held& held = *pHeld;
            const int found = cuts.Found();
            size_t heldSize = 0;
            std::string_view last;
            int count = 0;
            for (; count < held.count && held.fields[count] <= found; ++count) {
                if (count) {
                    if (held.text.size() - heldSize < last.size()) held.text.resize(2 * (heldSize + last.size()));
                    CopyBytes(held.text.data() + heldSize, last.data(), last.size());
                    heldSize += last.size();
                    held.ends[count - 1] = heldSize;
                }
                const int k = held.fields[count];
                last = pOwn->Translate(std::string_view(cuts.Field(k), cuts.FieldLength(k)));
                if (BlockStatus status = StatusOf(pOwn->OverLimit())) return int{status};
            }
            RecordRewriter rewrite(out, cuts);
            size_t from = 0;
            for (int i = 0; i < count; ++i) {
                rewrite.Replace(held.fields[i]);
                if (i + 1 < count) {
                    out.Put(held.text.data() + from, held.ends[i] - from);
                    from = held.ends[i];
                } else {
                    out.Put(last.data(), last.size());
                }
            }
            rewrite.Finish();
            return 0;
        };
        return RecordWork(std::max(lastSelected, 1), std::move(work));
    };
    return Finished(tool, RunInBlocks(tool.input, tool.output, kPieceLength, makeWork, tool.SharingPlan()));
}
}  // namespace

int RunWordmill(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("WORDMILL", in, out, err);
    Options options;
    Database database;
    // Names are looked up in command-line order: the field list (tool.fields)
    // against the input's title line, then the database's search and replace
    // fields against its own.
    FieldList databaseFields;
    FieldIdentifier& searchField = databaseFields.Add(1);
    FieldIdentifier& replaceField = databaseFields.Add(2);
    ProgramStart start;
    start.onLetter = [&](char letter, const std::string& arg, size_t& k) {
        return TakeOptionLetter(options, letter, arg, k);
    };
    start.onPositional = [&](size_t& i) { return TakeArgument(tool, options, args[i]); };
    start.pParameters = &options.fParameters;
    start.writeHelp = WriteHelp;
    start.pOtherScreen = &options.fInfo;
    start.writeOtherScreen = WriteInfo;
    start.check = [&] {
        if (int status = CheckOptions(tool, options, start.fTitleLine)) return status;
        // The table is loaded before anything is read from standard input.
        if (!options.fDatabase) return 0;
        return LoadDatabase(tool, *options.parameters[0], options.fDatabaseTitle, database);
    };
    start.resolve = [&](const KestoLine& titleLine) {
        if (int status = ResolveInOrder(tool, tool.fields, titleLine)) return status;
        if (!options.fDatabase) return 0;
        if (options.parameters.size() > 1) searchField = options.parameters[1]->c_str();
        if (options.parameters.size() > 2) replaceField = options.parameters[2]->c_str();
        return ResolveInOrder(tool, databaseFields, database.title);
    };
    if (auto status = tool.Start(args, start)) return *status;

    Translator translator(options.Mode(), options.repeatCount);
    std::string searchText, replaceText;
    if (options.fDatabase) {
        AddDatabaseEntries(translator, database, searchField, replaceField);
    } else {
        // The pair of the command line stays two texts: a TAB or line feed inside
        // either is part of it.
        searchText = *options.parameters[0];
        replaceText = *options.parameters[1];
        DecodeEscapes(searchText, true);
        DecodeEscapes(replaceText, !options.fPattern);
        translator.Add(searchText, replaceText);
    }

    if (options.fields.empty()) return TranslateLines(tool, translator);
    return TranslateFields(tool, translator, FieldSelection(options.fields));
}
