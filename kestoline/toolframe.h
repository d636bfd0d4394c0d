// The frame every program shares: standard streams in text mode, the line piece
// reader, option letters, the help screen and the error report.
#pragma once

#include <functional>
#include <initializer_list>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kestoline.h"
#include "textstream.h"

struct BlockPlan;
struct ScanForm;

// Longest line that arrives whole; longer lines come in pieces of kPieceLength.
constexpr int kMaxLineLength = 10000;
constexpr size_t kPieceLength = 10001;
// Most fields a piece holds (one more than its TABs): every field past them is empty.
constexpr int kMaxPieceFields = static_cast<int>(kPieceLength) + 1;
// Most fields COLDEAL writes and PATCHROW keeps in its table.
constexpr int kMaxFields = 100;

extern const char* const kCopyrightLine;
// What a program reports, alone, when memory runs out.
extern const char kNotEnoughMemory[];

using Arguments = std::vector<std::string>;
// A program's entry point: arguments without the program name, and its three streams.
using ProgramEntry = int (*)(const Arguments&, std::istream&, std::ostream&, std::ostream&);

// An argument is an option when it starts with / or -. An empty argument is positional.
inline bool IsOption(const std::string& arg) { return !arg.empty() && (arg[0] == '/' || arg[0] == '-'); }
// Option letters compare upper-cased (a-z only).
inline char OptionLetter(char c) { return static_cast<char>(FoldCase(static_cast<unsigned char>(c))); }

enum class OptionVariant {
    kAllLetters,   // every character after the / or - is an option letter
    kFirstLetter,  // only the character after the / or - is; the rest is its value
};

class Tool;

// How a program takes its title line.
enum class TitleStep {
    kNone,  // it has none: an F is one of its own letters, if it takes one
    kRead,  // with /F the first line of the input is the title line
    kPass,  // with /F the first line is the title line and goes out at once
};

// A program's start, which Tool::Start runs in the order every program keeps:
// the argument scan; the help screen, or the program's other screen, instead of
// a run; the program's checks; the title step; name resolution. The program
// states only what is its own.
struct ProgramStart {
    OptionVariant variant = OptionVariant::kAllLetters;
    // With a title step the scan takes the letter F itself (fTitleLine).
    TitleStep titleStep = TitleStep::kPass;
    // The program's own option letters and positional arguments, as ScanArguments
    // takes them; without onLetter every other letter is invalid.
    std::function<bool(char letter, const std::string& arg, size_t& k)> onLetter;
    std::function<int(size_t& i)> onPositional;
    const bool* pParameters = nullptr;
    std::function<void(Tool&)> writeHelp;
    bool fHelpWithoutArguments = false;  // no argument at all (but --lf) asks for the help screen
    // A second screen (/I), written instead of a run once *pOtherScreen is set.
    const bool* pOtherScreen = nullptr;
    std::function<void(Tool&)> writeOtherScreen;
    // The program's checks in their order: 0, or the status after the first that failed.
    std::function<int()> check;
    // The program's own name resolution; without it every name of Tool::fields is
    // resolved against the title line, and the right-most that does not exist is
    // reported.
    std::function<int(const KestoLine& titleLine)> resolve;

    // Set by the scan.
    bool fHelp = false;
    bool fTitleLine = false;
    // Set by the title step; never-set without a title line.
    KestoLine titleLine;
};

// The argument scan of every program: arguments from left to right until one has
// requested help (that argument is still read to its end). ? and H request help,
// and so does an argument that is exactly --help; one that is exactly --version
// requests the help screen cut after its first two lines (Tool::HelpOnlyVersion).
// One that is exactly --lf makes every line end the run writes from then on LF
// alone (Tool::SetLineEnding). These three count where an option may stand.
//   onLetter(letter, arg, k) -> bool: the upper-cased option letter at arg[k]; it may
//     advance k past characters it takes; false for a letter it does not know,
//     which is reported as "Invalid option". A bare / or - has no letter: nothing
//     happens with all letters, an invalid option with the first letter.
//   onPositional(i) -> int: args[i] is positional; it may advance i to take the
//     following arguments too; returns 0, or the status of an error it reported.
//   pParameters: once *pParameters is true, every later argument is positional.
// Returns 0, or 1 after a reported error.
template <class OnLetter, class OnPositional>
int ScanArguments(Tool& tool, const Arguments& args, OptionVariant variant, bool& fHelp, OnLetter onLetter,
                  OnPositional onPositional, const bool* pParameters = nullptr);

// The thresholds that pick a rarely taken path, which a test sets small so that
// a small input takes it, and the scan form the run's reader uses. Zero (or
// null) keeps the program's own.
struct TestPlan {
    size_t blockSize = 0;   // input a block of the block runner holds
    size_t threads = 0;     // threads the block runner shares the input between
    size_t writerRoom = 0;  // the buffer of standard output's writer
    size_t memory = 0;      // RANKFILE's memory budget
    size_t frameBody = 0;   // GRIDLEAF's frame body
    const ScanForm* pScan = nullptr;
};

// A test hands a run its plan on the run's input stream: Tool takes it from
// there. The stream does not own it.
void GivePlan(std::ios_base& in, const TestPlan* pPlan);
const TestPlan* GivenPlan(std::ios_base& in);

// One program run: its streams, its field identifiers and its name for messages.
class Tool {
public:
    // The plan is the one given on in, if any.
    Tool(const char* pName, std::istream& in, std::ostream& out, std::ostream& err);
    Tool(const char* pName, std::istream& in, std::ostream& out, std::ostream& err, const TestPlan& testPlan);
    ~Tool();
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    const TestPlan plan;
    // Standard input ends once a write to standard output has failed.
    TextReader input;
    TextWriter output;
    TextWriter error;
    // The run's field identifiers, whose names Start resolves.
    FieldList fields;

    // Next line piece of standard input (at most 10001 characters, ending after LF).
    // False at end of input, and once a write to standard output has failed.
    bool ReadPiece(const char*& pPiece, size_t& length) {
        size_t record;
        return ReadPiece(pPiece, length, record);
    }
    // As ReadPiece, and record: the length of the piece's bytes before its first NUL or LF.
    bool ReadPiece(const char*& pPiece, size_t& length, size_t& record) {
        return input.Next(pPiece, length, record, kPieceLength);
    }
    // As ReadPiece, giving the record only.
    bool ReadRecord(const char*& pRecord, size_t& length) {
        size_t pieceLength;
        return ReadPiece(pRecord, pieceLength, length);
    }
    // Runs body(cuts, out) on every record left in the input, cut as far as
    // lastField; out takes the record's output. A large input is shared between
    // threads, so body must only read what it shares with other calls. Defined
    // in inblocks.h.
    template <class Body>
    void ForEachRecord(int lastField, Body body);
    // How this run shares the processors: plan's threads, but one alone when
    // standard input or output is a pipe. In a pipeline the other processors are
    // busy with the other programs, and sharing them would only add work. A run
    // that writes its output to files of its own passes fToOutput false: a pipe
    // on standard output then does not count. The test plan's block size and
    // threads replace plan's. BlockPlan is in inblocks.h.
    BlockPlan SharingPlan() const;
    BlockPlan SharingPlan(const BlockPlan& plan, bool fToOutput = true) const;
    // Next line piece set into line; false at end of input.
    bool ReadLine(KestoLine& line) {
        const char* pPiece;
        size_t length;
        if (!ReadPiece(pPiece, length)) return false;
        line.Set(pPiece, length);
        return true;
    }

    // Runs a program's start (ProgramStart). The run's status when the start
    // ends it (a screen, an error), or nothing when the run goes on.
    std::optional<int> Start(const Arguments& args, ProgramStart& start);

    // Help screen: each text is written as one line, as puts does. Every line of
    // a help screen goes through these, so that --version can cut it short.
    void Help(std::initializer_list<const char*> lines);
    void HelpLine(const std::string& line);
    // The limits line: "Limits:  Max input line length = <lineLength> characters",
    // then more (further limits with their own separator), then ".".
    void HelpLimits(const std::string& more = "", int lineLength = kMaxLineLength);
    // The help screen's first lines: title, copyright, empty line.
    void HelpTitle(const char* pTitle);
    // From now on the help screen ends after its title and copyright lines.
    void HelpOnlyVersion() { helpLinesLeft = 2; }

    // The line end of everything the run writes from now on: standard output,
    // standard error, and any file a program writes through a writer that takes
    // output's (TextWriter::Ending). RunMain's message for a lack of memory
    // follows it too.
    void SetLineEnding(LineEnding ending);

    // Error report: the message line and "Type "NAME /?" for help."; returns 1.
    int Fail(const std::string& message);
    // A message without the help-pointer line; returns 1.
    int FailAlone(const std::string& message);
    int InvalidOption(const std::string& arg) { return Fail("Invalid option \"" + arg + "\"."); }
    int NoSuchField(const char* pName) { return Fail(std::string("Field name \"") + pName + "\" does not exist."); }
    // A named file of the command line: one that does not open is a usage error;
    // one that fails while read, written or made is reported alone.
    int CantOpenFile(const std::string& name) { return Fail("Can't open file \"" + name + "\"."); }
    int CantReadFile(const std::string& name) { return FailAlone("Can't read file \"" + name + "\"."); }
    int CantWriteFile(const std::string& name) { return FailAlone("Can't write file \"" + name + "\"."); }
    int CantCreateFile(const std::string& name) { return FailAlone("Can't create file \"" + name + "\"."); }

    // Flushes standard output. If any write to it failed, reports
    // "Can't write to standard output." and returns 1; else if reading standard
    // input failed, reports "Can't read from standard input." and returns 1;
    // otherwise returns status.
    int Finish(int status = 0);

private:
    std::ostream& errStream;
    std::string toolName;    // in capitals, for the help pointer
    int helpLinesLeft = -1;  // lines of the help screen still to write; -1: all
};

template <class OnLetter, class OnPositional>
int ScanArguments(Tool& tool, const Arguments& args, OptionVariant variant, bool& fHelp, OnLetter onLetter,
                  OnPositional onPositional, const bool* pParameters) {
    for (size_t i = 0; i < args.size() && !fHelp; ++i) {
        const std::string& arg = args[i];
        if ((pParameters && *pParameters) || !IsOption(arg)) {
            if (int positionalStatus = onPositional(i)) return positionalStatus;
            continue;
        }
        if (arg == "--help" || arg == "--version") {
            fHelp = true;
            if (arg == "--version") tool.HelpOnlyVersion();
            continue;
        }
        if (arg == "--lf") {
            tool.SetLineEnding(LineEnding::kLf);
            continue;
        }
        if (variant == OptionVariant::kFirstLetter && arg.size() < 2) return tool.InvalidOption(arg);
        size_t end = variant == OptionVariant::kFirstLetter ? 2 : arg.size();
        for (size_t k = 1; k < end; ++k) {
            char letter = OptionLetter(arg[k]);
            if (letter == '?' || letter == 'H')
                fHelp = true;
            else if (!onLetter(letter, arg, k))
                return tool.InvalidOption(arg);
        }
    }
    return 0;
}

// Runs a program on the process's real standard streams (for main).
int RunMain(ProgramEntry pEntry, int argc, char** argv);
// The word of a run's error stream (std::ios_base::iword) that holds its line end
// (LineEnding), or 0 while the run has not set one.
int LineEndingWord();
