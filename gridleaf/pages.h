// GRIDLEAF's options, and the pages its tables go to.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>

#include "pagefile.h"
#include "pagetemplate.h"
#include "table.h"
#include "toolframe.h"

// The command line. The join field, added to the run's identifiers last, is
// resolved (and reported) first.
struct Options {
    explicit Options(FieldList& fields) : anchorField(fields.Add()), joinField(fields.Add()) {}

    bool fTemplateHelp = false;
    bool fNoTable = false;  // /D
    bool fOutput = false;   // /O: one page file per table
    bool fTemplate = false;
    std::string baseName;
    std::string templateName;
    long long rowLimit = 32000;
    RowSettings row;
    FieldIdentifier& anchorField;
    FieldIdentifier& joinField;
};

// The "Next Page" link to a page: its file name without the folder, which the
// pages share, and every byte but letters, digits and "-._~" percent-encoded,
// so that a browser resolves it to that file. What is left has nothing to
// escape in an HTML attribute.
inline std::string PageLink(const std::string& pageName) {
    static const char kHex[] = "0123456789ABCDEF";
    const size_t slash = pageName.rfind('/');
    std::string link;
    for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < pageName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(pageName[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            link += static_cast<char>(c);
        } else {
            link += '%';
            link += kHex[c >> 4];
            link += kHex[c & 15];
        }
    }
    return link;
}

// Where the tables go: one page on standard output, or with /O one page file per
// table linked to the next. Every page is wrapped in the template.
class Pages {
public:
    Pages(Tool& runTool, const Options& runOptions, const Template* pTemplate, const KestoLine& title,
          const std::tm* pFixedTime)
        : tool(runTool),
          options(runOptions),
          pFrame(pTemplate),
          titleLine(title),
          pTime(pFixedTime),
          pOut(runOptions.fOutput ? nullptr : &runTool.output),
          rowWriter(runOptions.row, runTool.output.Ending()) {}

    const RowWriter& Rows() const { return rowWriter; }

    // True when the open table takes a group of count records.
    bool Fits(long long count) const { return fTableStarted && rows + count <= options.rowLimit; }
    // The most records the open table takes; 0 when none is open.
    long long Room() const { return fTableStarted && rows < options.rowLimit ? options.rowLimit - rows : 0; }

    // Plans the place of a group of count records: the open table takes it, or
    // it starts a new table (with /O on a new page). 0, or 1 after an error.
    int Place(long long count) {
        if (Fits(count)) {
            rows += count;
            return 0;
        }
        if (fTableStarted) {
            EndTable(false);
            if (options.fOutput)
                if (int status = EndPage(false)) return status;
        }
        if (options.fOutput || !fTableStarted)
            if (int status = BeginPage()) return status;
        BeginTable();
        rows = count;
        return 0;
    }

    TextWriter& Out() { return *pOut; }

    // 0 while the page file takes every write; 1 after reporting a failed one.
    int CheckPage() {
        if (!pFile || !pFile->Writer().Failed()) return 0;
        pFile->Discard();
        return tool.CantWriteFile(pFile->Name());
    }

    // True when reading the input failed: what was read last may be cut off.
    bool InputFailed() const { return tool.input.Failed(); }

    // Ends the last table and page; the run's status. After a failed read the
    // last page may lack records: it is dropped, and nothing more is written.
    int Finish() {
        if (InputFailed()) {
            if (pFile) pFile->Discard();
            return tool.Finish();
        }
        if (fTableStarted) {
            EndTable(true);
            if (int status = EndPage(true)) return status;
        }
        return tool.Finish();
    }

private:
    std::string PageName(long long number) const {
        return options.baseName + (number > 1 ? std::to_string(number) : "") + ".htm";
    }

    int BeginPage() {
        ++page;
        if (options.fOutput) {
            std::string name = PageName(page);
            struct stat info;
            if (pFrame && stat(name.c_str(), &info) == 0 && pFrame->IsFile(info))
                return tool.FailAlone("Page file \"" + name + "\" is the template file.");
            pFile = std::make_unique<PageFile>(name);
            if (!pFile->Create()) return tool.CantCreateFile(name);
            pOut = &pFile->Writer();
            pOut->SetLineEnding(tool.output.Ending());
        }
        if (pFrame) pFrame->CopyHead(*pOut, page, pTime);
        return 0;
    }

    // Link (but on the last page) and tail; with /O the page file is put in place.
    int EndPage(bool fLast) {
        if (options.fOutput && !fLast)
            pOut->Put("\n<P><A HREF=\"" + PageLink(PageName(page + 1)) + "\">Next Page</A>\n");
        if (pFrame) pFrame->CopyTail(*pOut, page + 1, pTime);
        if (!pFile) return 0;
        std::unique_ptr<PageFile> pDone = std::move(pFile);
        pOut = nullptr;
        return pDone->Commit() ? 0 : tool.CantWriteFile(pDone->Name());
    }

    void BeginTable() {
        if (!options.fNoTable) {
            pOut->Put("<TABLE BORDER>\n");
            if (titleLine.Fields() == 0)
                rowWriter.WriteEmpty(*pOut);
            else
                rowWriter.Write(*pOut, titleLine.Cuts(), 'H', 0, 1);
        }
        fTableStarted = true;
    }

    void EndTable(bool fLast) {
        if (options.fNoTable) return;
        pOut->Put("</TABLE>\n");
        if (!fLast) pOut->Put("\n<P>\n");
    }

    Tool& tool;
    const Options& options;
    const Template* pFrame;
    const KestoLine& titleLine;
    const std::tm* pTime;
    TextWriter* pOut;
    std::unique_ptr<PageFile> pFile;  // with /O, the page being written
    const RowWriter rowWriter;
    long long page = 0;  // pages begun; the current page's number
    long long rows = 0;  // records in the open table
    bool fTableStarted = false;
};
