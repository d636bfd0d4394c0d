#include "gridleaf.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The template, read whole when it is opened, so every page is framed whatever
// the file is (a pipe too). The head runs up to the first line that holds
// "%TABLE%"; the tail follows that line.
class Template {
public:
    enum class Result { kRead, kCantOpen, kCantRead };

    Result Load(const std::string& name) {
        int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return Result::kCantOpen;
        struct stat info;
        if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            close(fd);
            return Result::kCantOpen;
        }
        device = info.st_dev;
        inode = info.st_ino;
        // Read in text mode: CR dropped, Ctrl-Z ends the text.
        FdInBuf file(fd);
        TextReader reader(&file);
        const char* pPiece;
        size_t length;
        while (reader.Next(pPiece, length, SIZE_MAX)) text.append(pPiece, length);
        close(fd);
        if (reader.Failed()) return Result::kCantRead;
        FindTableLine();
        return Result::kRead;
    }

    // True when info (from stat) is this template's file.
    bool IsFile(const struct stat& info) const { return info.st_dev == device && info.st_ino == inode; }

    void CopyHead(TextWriter& out, long long page, const std::tm* pFixedTime) const {
        Copy(out, 0, headEnd, page, pFixedTime);
    }
    void CopyTail(TextWriter& out, long long page, const std::tm* pFixedTime) const {
        Copy(out, tailStart, text.size(), page, pFixedTime);
    }

private:
    void FindTableLine() {
        headEnd = tailStart = text.size();
        for (size_t start = 0; start < text.size();) {
            size_t end = LineEnd(start);
            if (std::string_view(text).substr(start, end - start).find("%TABLE%") != std::string_view::npos) {
                headEnd = start;
                tailStart = end;
                return;
            }
            start = end;
        }
    }

    // The end of the line that starts at start, after its LF.
    size_t LineEnd(size_t start) const {
        size_t lf = text.find('\n', start);
        return lf == std::string::npos ? text.size() : lf + 1;
    }

    // Copies the lines from begin to end; in each the first "%DATE%" becomes the
    // local time, then the first "%PAGE%" the page number.
    void Copy(TextWriter& out, size_t begin, size_t end, long long page, const std::tm* pFixedTime) const {
        std::string line;
        for (size_t start = begin; start < end;) {
            size_t next = LineEnd(start);
            std::string_view piece = std::string_view(text).substr(start, next - start);
            size_t date = piece.find("%DATE%");
            size_t pageMark = piece.find("%PAGE%");
            if (date == std::string_view::npos && pageMark == std::string_view::npos) {
                out.Put(piece.data(), piece.size());
            } else {
                line.assign(piece);
                if (date != std::string::npos) line.replace(date, 6, DateText(pFixedTime));
                pageMark = line.find("%PAGE%");
                if (pageMark != std::string::npos) line.replace(pageMark, 6, std::to_string(page));
                out.Put(line);
            }
            start = next;
        }
    }

    std::string text;  // CR dropped, up to a Ctrl-Z
    size_t headEnd = 0;
    size_t tailStart = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

// The temporary page that a termination signal removes before it ends the run.
// Signals the caller ignores stay ignored; the others get their earlier action
// back and are raised again.
class PendingPage {
public:
    // Names the file to remove. Call with the signals blocked.
    static void Arm(const std::string& path) {
        if (path.size() >= sizeof pathText) return;
        std::memcpy(pathText, path.c_str(), path.size() + 1);
        for (size_t i = 0; i < kSignalCount; ++i) {
            struct sigaction action {};
            action.sa_handler = Remove;
            sigemptyset(&action.sa_mask);
            fInstalled[i] = sigaction(kSignals[i], nullptr, &saved[i]) == 0 && saved[i].sa_handler != SIG_IGN &&
                            sigaction(kSignals[i], &action, nullptr) == 0;
        }
        fArmed = 1;
    }
    // The file is gone or in place. Call with the signals blocked.
    static void Disarm() {
        if (!fArmed) return;
        fArmed = 0;
        for (size_t i = 0; i < kSignalCount; ++i)
            if (fInstalled[i]) sigaction(kSignals[i], &saved[i], nullptr);
    }

private:
    static void Remove(int signalNumber) {
        if (fArmed) unlink(pathText);
        fArmed = 0;
        for (size_t i = 0; i < kSignalCount; ++i)
            if (kSignals[i] == signalNumber) sigaction(signalNumber, &saved[i], nullptr);
        raise(signalNumber);
    }

    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};
    static constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
    static inline char pathText[4096];
    static inline volatile sig_atomic_t fArmed = 0;
    static inline struct sigaction saved[kSignalCount];
    static inline bool fInstalled[kSignalCount];
};

// A page written to a temporary file in the page's folder and renamed over the
// page name once complete: a page is never seen half-written or mixed with
// another run's, and a failed write leaves the earlier page as it was.
class PageFile {
public:
    explicit PageFile(std::string pageName) : name(std::move(pageName)) {}
    ~PageFile() { Discard(); }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    const std::string& Name() const { return name; }

    // False when the page cannot be created or replaced. serial numbers the
    // run's temporary files.
    bool Create(unsigned& serial) {
        struct stat info;
        if (stat(name.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode) || access(name.c_str(), W_OK) != 0) return false;
        } else if (errno != ENOENT) {
            return false;
        }
        size_t slash = name.rfind('/');
        std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
        SignalsHeld held;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            tempName = folder + ".gridleaf-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp";
            fd = open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            tempName.clear();
            return false;
        }
        PendingPage::Arm(tempName);
        pBuf = std::make_unique<FdOutBuf>(fd);
        pWriter = std::make_unique<TextWriter>(pBuf.get());
        return true;
    }

    TextWriter& Writer() { return *pWriter; }

    // Flushes, closes and puts the page in place; false, with the temporary file
    // removed, if any write failed.
    bool Commit() {
        bool fOk = pWriter->Flush();
        pWriter.reset();
        pBuf.reset();
        if (close(fd) != 0) fOk = false;
        fd = -1;
        SignalsHeld held;
        if (fOk && rename(tempName.c_str(), name.c_str()) != 0) fOk = false;
        if (!fOk) unlink(tempName.c_str());
        PendingPage::Disarm();
        tempName.clear();
        return fOk;
    }

    // Drops the page: the temporary file is removed.
    void Discard() {
        pWriter.reset();
        pBuf.reset();
        if (fd >= 0) close(fd);
        fd = -1;
        if (tempName.empty()) return;
        SignalsHeld held;
        unlink(tempName.c_str());
        PendingPage::Disarm();
        tempName.clear();
    }

private:
    std::string name;
    std::string tempName;
    int fd = -1;
    std::unique_ptr<FdOutBuf> pBuf;
    std::unique_ptr<TextWriter> pWriter;
};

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

bool TakeOptionLetter(Options& options, char letter, const std::string& arg) {
    const char* pValue = arg.c_str() + 2;
    switch (letter) {
        case 'A':
            options.row.fAlign = true;
            options.row.align = pValue;
            return true;
        case 'D':
            options.fNoTable = true;
            return true;
        case 'I':
            options.fTemplateHelp = true;
            return true;
        case 'J':
            options.joinField = pValue;
            return true;
        case 'M':
            options.row.fMarkup = true;
            return true;
        case 'N':
            options.anchorField = pValue;
            return true;
        case 'O':
            options.fOutput = true;
            options.baseName = pValue;
            return true;
        case 'R':
            options.rowLimit = ConvertNumber(pValue);
            return true;
        case 'T':
            options.fTemplate = true;
            options.templateName = pValue;
            return true;
        default:
            return false;
    }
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
          rowWriter(runOptions.row) {}

    const RowWriter& Rows() const { return rowWriter; }

    // True when the open table takes a group of count records.
    bool Fits(long long count) const { return fTableStarted && rows + count <= options.rowLimit; }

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
        return tool.FailAlone("Can't write file \"" + pFile->Name() + "\".");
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
            if (!pFile->Create(tempSerial)) return tool.FailAlone("Can't create file \"" + name + "\".");
            pOut = &pFile->Writer();
        }
        if (pFrame) pFrame->CopyHead(*pOut, page, pTime);
        return 0;
    }

    // Link (but on the last page) and tail; with /O the page file is put in place.
    int EndPage(bool fLast) {
        if (options.fOutput && !fLast) pOut->Put("\n<P><A HREF=\"" + PageName(page + 1) + "\">Next Page</A>\n");
        if (pFrame) pFrame->CopyTail(*pOut, page + 1, pTime);
        if (!pFile) return 0;
        std::unique_ptr<PageFile> pDone = std::move(pFile);
        pOut = nullptr;
        return pDone->Commit() ? 0 : tool.FailAlone("Can't write file \"" + pDone->Name() + "\".");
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
    unsigned tempSerial = 0;
    long long page = 0;  // pages begun; the current page's number
    long long rows = 0;  // records in the open table
    bool fTableStarted = false;
};

// Joins the frames of the threads' rows (FrameFilter) as the run delivers them
// in input order: each group is placed in a table, and runs of rows between
// table breaks go out whole. The records of a group that may span blocks are
// held until the group ends, then written as rows.
class FrameJoiner {
public:
    FrameJoiner(Pages& runPages, int joinField) : pages(runPages), join(joinField) {}

    // Takes a block's output, whole frames; false once the run is to stop.
    bool Take(const char* pBytes, size_t size) {
        for (size_t at = 0; !fStopped && size - at >= kFrameHeader;) {
            uint64_t header[2];
            std::memcpy(header, pBytes + at, sizeof header);
            const char* pBody = pBytes + at + kFrameHeader;
            TakeFrame(pBody, pBody + header[0], header[1]);
            at += kFrameHeader + header[0] + header[1] * sizeof(FrameEntry);
        }
        return !fStopped;
    }

    // Places and writes the group still held, once every frame is in: not when
    // the input was cut off, as the group may be.
    int Finish() {
        if (!fStopped && !pages.InputFailed()) FlushHeld();
        return status;
    }

private:
    void TakeFrame(const char* pBody, const char* pEntries, size_t count) {
        size_t start = 0;  // of the entry's bytes in the body
        runBegin = runEnd = 0;
        for (size_t i = 0; i < count && !fStopped; ++i) {
            FrameEntry entry;
            std::memcpy(&entry, pEntries + i * sizeof entry, sizeof entry);
            if (entry.count & FrameEntry::kRecords) {
                WriteRun(pBody);
                if (!fStopped) Hold(pBody + start, entry.end - start);
            } else {
                if (held.Count()) FlushHeld();
                // A new table starts after the rows before this group.
                const long long records = static_cast<long long>(entry.count);
                if (!pages.Fits(records)) WriteRun(pBody);
                if (fStopped) return;
                Stop(pages.Place(records));
                if (fStopped) return;
                if (runBegin == runEnd) runBegin = start;
                runEnd = entry.end;
            }
            start = entry.end;
        }
        WriteRun(pBody);
    }

    // Writes the rows placed but not yet written.
    void WriteRun(const char* pBody) {
        if (runBegin == runEnd || fStopped) return;
        pages.Out().PutWritten(pBody + runBegin, runEnd - runBegin);
        runBegin = runEnd = 0;
        Check();
    }

    // Records that go on the group held, or start a new one.
    void Hold(const char* pText, size_t length) {
        const char* pEnd = pText + length;
        bool fFirst = true;
        while (pText < pEnd && !fStopped) {
            const char* pLf = static_cast<const char*>(std::memchr(pText, '\n', static_cast<size_t>(pEnd - pText)));
            const size_t recordLength = static_cast<size_t>(pLf - pText);
            if (fFirst && held.Count() && !held.Takes(pText, recordLength, join)) FlushHeld();
            fFirst = false;
            held.Add(pText, recordLength, join);
            pText = pLf + 1;
        }
    }

    void FlushHeld() {
        if (!held.Count()) return;
        Stop(pages.Place(held.Count()));
        if (fStopped) return;
        held.Write(pages.Out(), pages.Rows(), join);
        held.Clear();
        Check();
    }

    void Check() { Stop(pages.CheckPage()); }

    // A nonzero status, or a failed standard output, stops the run.
    void Stop(int stopStatus) {
        if (stopStatus) status = stopStatus;
        if (status || pages.Out().Failed()) fStopped = true;
    }

    Pages& pages;
    const int join;
    Group held;
    size_t runBegin = 0;
    size_t runEnd = 0;
    int status = 0;
    bool fStopped = false;
};

int Run(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err, const std::tm* pFixedTime,
        const BlockPlan& plan) {
    Tool tool("GRIDLEAF", in, out, err);
    Options options(tool.fields);
    ProgramStart start;
    start.variant = OptionVariant::kFirstLetter;
    start.titleStep = TitleStep::kRead;  // the title line heads every table
    start.onLetter = [&](char letter, const std::string& arg, size_t&) {
        return TakeOptionLetter(options, letter, arg);
    };
    start.onPositional = [&](size_t& i) { return tool.Fail("Invalid parameter \"" + args[i] + "\"."); };
    start.writeHelp = WriteHelp;
    start.pOtherScreen = &options.fTemplateHelp;
    start.writeOtherScreen = WriteTemplateHelp;
    if (auto status = tool.Start(args, start)) return *status;
    options.row.anchorField = options.anchorField;
    const int join = options.joinField;

    std::unique_ptr<Template> pTemplate;
    if (options.fTemplate) {
        pTemplate = std::make_unique<Template>();
        switch (pTemplate->Load(options.templateName)) {
            case Template::Result::kCantOpen:
                return tool.Fail("Can't open template file \"" + options.templateName + "\".");
            case Template::Result::kCantRead:
                return tool.FailAlone("Can't read file \"" + options.templateName + "\".");
            case Template::Result::kRead:
                break;
        }
    }

    Pages pages(tool, options, pTemplate.get(), start.titleLine, pFixedTime);
    // A large input is shared between the processors; with /O the pages go to
    // files, and a pipe on standard output does not count.
    const BlockPlan sharing = tool.SharingPlan(plan, !options.fOutput);
    if (SharesBlocks(tool.input, sharing)) {
        // Rows are made on every thread; tables, joins and pages on this one.
        FrameJoiner joiner(pages, join);
        RunInBlocks(
            tool.input, kPieceLength,
            [&] {
                auto pFilter = std::make_shared<FrameFilter>(pages.Rows(), join);
                return BlockWork([pFilter](TextReader& block, TextWriter& rows) { return pFilter->Run(block, rows); });
            },
            sharing, [&joiner](const char* pBytes, size_t size) { return joiner.Take(pBytes, size); });
        if (int status = joiner.Finish()) return status;
        return pages.Finish();
    }
    GroupReader reader(tool);
    for (;;) {
        long long count = reader.ReadGroup(join);
        if (count == 0) return pages.Finish();
        if (int status = pages.Place(count)) return status;
        reader.WriteGroup(pages.Out(), pages.Rows(), join);
        if (int status = pages.CheckPage()) return status;
    }
}

}  // namespace

int RunGridleaf(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    return Run(args, in, out, err, nullptr, BlockPlan());
}

int RunGridleaf(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err,
                const std::tm& localTime) {
    return Run(args, in, out, err, &localTime, BlockPlan());
}

int RunGridleaf(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err, const std::tm& localTime,
                const BlockPlan& plan) {
    return Run(args, in, out, err, &localTime, plan);
}
