#include "wordmill.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <ios>
#include <string>

#include "escapes.h"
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

// The text of a line piece: up to its first NUL or LF.
std::string_view PieceText(const char* piece, size_t length) {
    if (const void* nul = std::memchr(piece, '\0', length))
        length = static_cast<size_t>(static_cast<const char*>(nul) - piece);
    if (const void* lf = std::memchr(piece, '\n', length))
        length = static_cast<size_t>(static_cast<const char*>(lf) - piece);
    return std::string_view(piece, length);
}
// A pattern translation that ran past its limits is not written cut short.
int TooLong(Tool& tool) {
    tool.Finish();
    return tool.FailAlone("A pattern replacement made a text longer than " + std::to_string(kMaxPatternText) +
                          " characters.");
}
}  // namespace

int RunWordmill(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("WORDMILL", in, out, err);
    FieldIdentifier fieldList[kMaxFieldArguments];
    int fieldCount = 0;
    FieldIdentifier searchField(1);
    FieldIdentifier replaceField(2);

    bool fHelp = false;
    bool fInfo = false;
    bool fTitleLine = false;
    bool fPattern = false;
    int repeatCount = 0;
    bool fSubstring = false;
    bool fWholeWord = false;
    bool fParameters = false;
    bool fDatabase = false;
    bool fDatabaseTitle = false;
    std::vector<const std::string*> parameters;

    int status = ScanArguments(
        tool, args, OptionVariant::AllLetters, fHelp,
        [&](char letter, const std::string& arg, size_t& k) {
            switch (letter) {
                case 'F':
                    fTitleLine = true;
                    return true;
                case 'I':
                    fInfo = true;
                    return true;
                case 'L':
                    fParameters = true;
                    return true;
                case 'P':
                    fPattern = true;
                    repeatCount = ConvertNumber(arg.c_str() + k + 1);
                    while (k + 1 < arg.size() && arg[k + 1] >= '0' && arg[k + 1] <= '9') ++k;
                    return true;
                case 'S':
                    fSubstring = true;
                    return true;
                case 'T':
                    fParameters = true;
                    fDatabase = true;
                    if (k + 1 < arg.size() && OptionLetter(arg[k + 1]) == 'F') {
                        fDatabaseTitle = true;
                        ++k;
                    }
                    return true;
                case 'W':
                    fWholeWord = true;
                    fSubstring = true;
                    return true;
                default:
                    return false;
            }
        },
        [&](size_t& i) {
            const std::string& arg = args[i];
            if (fParameters) {
                if (parameters.size() >= (fDatabase ? 3u : 2u))
                    return tool.Fail("Unexpected parameter \"" + arg + "\".");
                parameters.push_back(&arg);
            } else if (fieldCount < kMaxFieldArguments) {
                fieldList[fieldCount++] = arg.c_str();
            }
            return 0;
        },
        &fParameters);
    if (status) return status;

    if (fHelp) {
        WriteHelp(tool);
        return tool.Finish();
    }
    if (fInfo) {
        WriteInfo(tool);
        return tool.Finish();
    }
    if (!fParameters) return tool.Fail("No search type (\"/L\" or \"/T[F]\") was specified.");
    if (fDatabase && parameters.empty()) return tool.Fail("The translation database was not specified.");
    if (!fDatabase && parameters.size() < 2) return tool.Fail("The translation text strings were not specified.");
    if (fSubstring && fPattern)
        return tool.FailAlone("The \"/S\" or \"/W\" options cannot be used with the \"/P[n]\" option.");
    if (fTitleLine && fieldCount == 0)
        return tool.FailAlone("The \"/F\" option cannot be used without specifying at least one field.");

    // The translation table: database lines, or the one pair of the command line
    // carried as two texts (a TAB or line feed inside either stays part of it).
    std::deque<KestoLine> databaseLines;
    KestoLine databaseTitle;
    std::string searchText, replaceText;
    if (fDatabase) {
        const std::string& fileName = *parameters[0];
        if (parameters.size() > 1) searchField = parameters[1]->c_str();
        if (parameters.size() > 2) replaceField = parameters[2]->c_str();
        std::ifstream file;
        if (!OpenTextFile(file, fileName)) return tool.Fail("Can't open file \"" + fileName + "\".");
        TextReader reader(file.rdbuf());
        const char* piece;
        size_t length;
        if (fDatabaseTitle && reader.Next(piece, length, kPieceLength)) databaseTitle.Set(piece, length);
        while (reader.Next(piece, length, kPieceLength)) {
            if (piece[0] == '\n' || piece[0] == '\0') continue;
            databaseLines.emplace_back(piece, length);
        }
    } else {
        searchText = *parameters[0];
        replaceText = *parameters[1];
        DecodeEscapes(searchText, true);
        DecodeEscapes(replaceText, !fPattern);
    }

    KestoLine titleLine;
    tool.PassTitleLine(titleLine, fTitleLine);
    for (int k = 0; k < fieldCount; ++k) {
        if (const char* name = fieldList[k].ResolveName(&titleLine)) {
            tool.output.Flush();
            return tool.NoSuchField(name);
        }
    }
    if (fDatabase) {
        for (FieldIdentifier* id : {&searchField, &replaceField}) {
            if (const char* name = id->ResolveName(&databaseTitle)) {
                tool.output.Flush();
                return tool.NoSuchField(name);
            }
        }
    }

    Translator translator(fSubstring, fPattern, fWholeWord, repeatCount);
    if (fDatabase) {
        for (const KestoLine& entry : databaseLines)
            translator.Add(std::string_view(entry.Field(searchField), entry.FieldLength(searchField)),
                           std::string_view(entry.Field(replaceField), entry.FieldLength(replaceField)));
    } else {
        translator.Add(searchText, replaceText);
    }

    uint32_t selection = 0;
    for (int k = 0; k < fieldCount; ++k) {
        int number = fieldList[k];
        if (number >= 1 && number <= kSelectableFields) selection |= uint32_t{1} << (number - 1);
    }

    TextWriter& output = tool.output;
    const char* piece;
    size_t length;
    if (fieldCount == 0) {
        while (tool.ReadPiece(piece, length)) {
            std::string_view result = translator.Translate(PieceText(piece, length));
            if (translator.OverLimit()) return TooLong(tool);
            output.Put(result.data(), result.size());
            if (piece[length - 1] == '\n') output.NewLine();
        }
        return tool.Finish();
    }

    KestoLine dataLine;
    while (tool.ReadLine(dataLine)) {
        const int fields = dataLine.Fields();
        for (int k = 1; k <= fields; ++k) {
            if (k > 1) output.PutChar('\t');
            std::string_view text(dataLine.Field(k), dataLine.FieldLength(k));
            if (k <= kSelectableFields && (selection >> (k - 1) & 1u)) {
                std::string_view result = translator.Translate(text);
                if (translator.OverLimit()) return TooLong(tool);
                output.Put(result.data(), result.size());
            } else {
                output.PutPlain(text.data(), text.size());
            }
        }
        output.NewLine();
    }
    return tool.Finish();
}
