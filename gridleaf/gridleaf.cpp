#include "gridleaf.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "table.h"

namespace {

void WriteHelp(Tool& tool) {
    tool.HelpTitle("GRIDLEAF, Tab Delimited File to HTML Table Converter, Version 1.04");
    tool.Help({
        "Input comes from standard input, and output goes to standard output.",
        "",
        "Usage:  GRIDLEAF [/A] [/D] [/F] [/Jfield] [/M] [/Nfield] [/Obasename] [/Rrows]",
        "                 [/Ttempfile]",
        "",
        " /Aalign      Vertical row alignment:  align is TOP, BOTTOM, or MIDDLE.",
        " /D           Don't include <TABLE> </TABLE> tags or heading in the output.",
        " /F           The first line of the input contains a list of field names, and",
        "              should appear as a heading in the table.",
        " /Jfield      Join consecutive occurences of the same value in \"field\".",
        " /M           The input file contains HTML tags.",
        " /Nfield      Use \"field\" as an anchor name field (must not contain \"<>#).",
        " /Obasename   Send output to one or more files, one file per table.  The files",
        "              are named \"basename#.htm\", where # is a number from 1 to n.",
        " /Rrows       Print no more than \"rows\" per table (\"rows\" is a number).",
        " /Ttempfile   Name of the template file.  Type \"GRIDLEAF /I\" for more info.",
        "",
    });
    tool.HelpLimits();
}

void WriteTemplateHelp(Tool& tool) {
    tool.Help({
        "TEMPLATE FILES:",
        "",
        "A template file is an HTML file that contains everthing that should appear in",
        "the generated output file(s) except for the automatically generated table.",
        "",
        "The following strings have special meanings in a template file:",
        "",
        " %TABLE%    Inserts the automatically generated table in place of the line that",
        "            contains the \"%TABLE%\" string.  This string should only appear",
        "            once in a template file.",
        "",
        " %DATE%     Inserts the current date and time in place of the \"%DATE%\" string.",
        "",
        " %PAGE%     Inserts the current page number in place of the \"%PAGE%\" string.",
        "",
        "Case is significant in the above strings.",
    });
}

// The local time as "%DATE%" shows it, newline included.
std::string DateText(const std::tm* pFixed) {
    static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm now{};
    if (pFixed) {
        now = *pFixed;
    } else {
        std::time_t clock = std::time(nullptr);
        localtime_r(&clock, &now);
    }
    int day = ((now.tm_wday % 7) + 7) % 7;
    int month = ((now.tm_mon % 12) + 12) % 12;
    char text[96];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %4d%s", kDays[day], kMonths[month], now.tm_mday,
                  now.tm_hour, now.tm_min, now.tm_sec, now.tm_year + 1900, "\n");
    return text;
}

// The template file: the head is read from its start for every page, the tail
// from where the head stopped. Lines are read whole, whatever their length; a
// read error ends the template there.
class Template {
public:
    explicit Template(const std::string& name) { fOpen = OpenTextFile(file, name); }

    bool IsReadable() const { return fOpen; }

    void Copy(TextWriter& out, long long page, bool fHead, const std::tm* pFixedTime) {
        if (fHead || !reader) {
            file.clear();
            file.rdbuf()->pubseekpos(0, std::ios::in);
            reader.emplace(file.rdbuf());
        }
        const char* piece;
        size_t length;
        while (reader->Next(piece, length, SIZE_MAX)) {
            std::string_view line(piece, length);
            if (fHead && line.find("%TABLE%") != std::string_view::npos) return;
            size_t date = line.find("%DATE%");
            size_t pageMark = line.find("%PAGE%");
            if (date == std::string_view::npos && pageMark == std::string_view::npos) {
                out.Put(piece, length);
                continue;
            }
            text.assign(piece, length);
            if (date != std::string_view::npos) text.replace(date, 6, DateText(pFixedTime));
            pageMark = text.find("%PAGE%");
            if (pageMark != std::string::npos) text.replace(pageMark, 6, std::to_string(page));
            out.Put(text);
        }
    }

private:
    std::ifstream file;
    std::optional<TextReader> reader;
    std::string text;
    bool fOpen = false;
};

// One page file written in text mode; write failures are remembered.
class PageFile {
public:
    explicit PageFile(const std::string& name)
        : name(name), file(name, std::ios::binary | std::ios::trunc), writer(file.rdbuf()) {}
    bool IsOpen() const { return file.is_open(); }
    const std::string& Name() const { return name; }
    TextWriter& Writer() { return writer; }
    // Flushes and closes; false if any write failed.
    bool Close() {
        bool ok = writer.Flush();
        file.close();
        return ok && !file.fail();
    }

private:
    std::string name;
    std::ofstream file;
    TextWriter writer;
};

int Run(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err, const std::tm* pFixedTime) {
    Tool tool("GRIDLEAF", in, out, err);
    FieldIdentifier anchorField;
    FieldIdentifier joinField;
    RowSettings settings;
    bool fHelp = false;
    bool fTemplateHelp = false;
    bool fNoTable = false;
    bool fTitleLine = false;
    bool fOutput = false;
    bool fTemplate = false;
    std::string baseName;
    std::string templateName;
    int rowLimit = 32000;

    int status = ScanArguments(
        tool, args, OptionVariant::FirstLetter, fHelp,
        [&](char letter, const std::string& arg, size_t&) {
            const char* pValue = arg.c_str() + 2;
            switch (letter) {
                case 'A':
                    settings.fAlign = true;
                    settings.align = pValue;
                    return true;
                case 'D':
                    fNoTable = true;
                    return true;
                case 'F':
                    fTitleLine = true;
                    return true;
                case 'I':
                    fTemplateHelp = true;
                    return true;
                case 'J':
                    joinField = pValue;
                    return true;
                case 'M':
                    settings.fMarkup = true;
                    return true;
                case 'N':
                    anchorField = pValue;
                    return true;
                case 'O':
                    fOutput = true;
                    baseName = pValue;
                    return true;
                case 'R':
                    rowLimit = ConvertNumber(pValue);
                    return true;
                case 'T':
                    fTemplate = true;
                    templateName = pValue;
                    return true;
                default:
                    return false;
            }
        },
        [&](size_t& i) { return tool.Fail("Invalid parameter \"" + args[i] + "\"."); });
    if (status) return status;

    if (fHelp) {
        WriteHelp(tool);
        return tool.Finish();
    }
    if (fTemplateHelp) {
        WriteTemplateHelp(tool);
        return tool.Finish();
    }

    KestoLine titleLine;
    if (fTitleLine) tool.ReadLine(titleLine);
    if (int status = tool.ResolveNames(titleLine)) return status;
    settings.anchorField = anchorField;
    const int join = joinField;

    std::unique_ptr<Template> pTemplate;
    if (fTemplate) {
        pTemplate = std::make_unique<Template>(templateName);
        if (!pTemplate->IsReadable()) return tool.Fail("Can't open template file \"" + templateName + "\".");
    }
    auto copyTemplate = [&](TextWriter& to, long long page, bool fHead) {
        if (pTemplate) pTemplate->Copy(to, page, fHead, pFixedTime);
    };

    LinePool pool;
    GroupReader reader(tool, pool);
    std::unique_ptr<PageFile> pPage;
    TextWriter* pOut = fOutput ? nullptr : &tool.output;
    std::string fileName;
    long long page = 1;
    long long fileIndex = 1;
    bool fTableStarted = false;
    long long rows = 0;

    auto closePage = [&]() {
        bool ok = pPage->Close();
        std::string name = pPage->Name();
        pPage.reset();
        pOut = nullptr;
        return ok ? 0 : tool.FailAlone("Can't write file \"" + name + "\".");
    };

    for (;;) {
        KestoLine* pGroup = nullptr;
        long long n = reader.ReadGroup(join, pGroup);
        bool fTableEnds = n == 0 || rows + n > rowLimit;
        if (!fTableStarted || fTableEnds) {
            if (fOutput) {
                fileName = baseName;
                if (fileIndex > 1) fileName += std::to_string(fileIndex);
                fileName += ".htm";
                ++fileIndex;
            }
            if (fTableStarted) {
                if (!fNoTable) {
                    pOut->Put("</TABLE>\n");
                    if (n) pOut->Put("\n<P>\n");
                }
                if (fOutput && n) {
                    pOut->Put("\n<P><A HREF=\"" + fileName + "\">Next Page</A>\n");
                    copyTemplate(*pOut, page, false);
                    if (closePage()) {
                        pool.GiveChain(pGroup);
                        return 1;
                    }
                }
            }
            if (n == 0) {
                if (fTableStarted) copyTemplate(*pOut, page, false);
                pTemplate.reset();
                if (pPage && closePage()) return 1;
                return tool.Finish();
            }
            if (fOutput) {
                pPage = std::make_unique<PageFile>(fileName);
                if (!pPage->IsOpen()) {
                    pPage.reset();
                    pool.GiveChain(pGroup);
                    return tool.FailAlone("Can't create file \"" + fileName + "\".");
                }
                pOut = &pPage->Writer();
            }
            if (fOutput || !fTableStarted) {
                copyTemplate(*pOut, page, true);
                ++page;
            }
            rows = 0;
            if (!fNoTable) {
                pOut->Put("<TABLE BORDER>\n");
                WriteRow(*pOut, settings, titleLine, 'H', 0, 1);
            }
            fTableStarted = true;
        }
        WriteGroup(*pOut, settings, join, pGroup, n, pool);
        rows += n;
        if (pPage && pPage->Writer().Failed()) {
            pPage->Close();
            return tool.FailAlone("Can't write file \"" + pPage->Name() + "\".");
        }
    }
}

}  // namespace

int RunGridleaf(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    return Run(args, in, out, err, nullptr);
}

int RunGridleaf(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err,
                const std::tm& localTime) {
    return Run(args, in, out, err, &localTime);
}
