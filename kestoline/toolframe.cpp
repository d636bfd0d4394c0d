/*
 * Runs a command-line tool around the standard streams. RunMain makes sure descriptors 0 to 2 are
 * open, wraps them in descriptor buffers and calls the entry, turning an out-of-memory exception
 * into a one-line message. A Tool puts an input reader and output and error writers over those
 * streams. It takes its test plan either as given or from a slot in the input stream's pword.
 * Start scans the arguments, writes help or another screen, runs the tool's check, and can read
 * and resolve a title line. Finish flushes and turns a write or read failure into exit status 1.
 */
#include "toolframe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "inblocks.h"

const char* const kCopyrightLine = "Copyright (C) 2026 The Kestoline Tools developers.  All rights reserved.";
const char kNotEnoughMemory[] = "Not enough memory.";

namespace {
// The static local makes xalloc run once, so every call returns the same index, and the plan
// pointer always goes in the same pword slot.
int PlanSlot() {
    static const int slot = std::ios_base::xalloc();
    return slot;
}
}  // namespace

// pword holds a plain void*, hence the const_cast; GivenPlan casts back. A slot never set reads as
// null.
void GivePlan(std::ios_base& in, const TestPlan* pPlan) { in.pword(PlanSlot()) = const_cast<TestPlan*>(pPlan); }

const TestPlan* GivenPlan(std::ios_base& in) { return static_cast<const TestPlan*>(in.pword(PlanSlot())); }

// With no plan in the input stream's slot, a default TestPlan is used.
Tool::Tool(const char* pName, std::istream& in, std::ostream& out, std::ostream& err)
    : Tool(pName, in, out, err, GivenPlan(in) ? *GivenPlan(in) : TestPlan()) {}

Tool::Tool(const char* pName, std::istream& in, std::ostream& out, std::ostream& err, const TestPlan& testPlan)
    : plan(testPlan), input(in), output(out.rdbuf(), testPlan.writerRoom), error(err), errStream(err), toolName(pName) {
    if (plan.pScan) input.UseScan(*plan.pScan);
    input.EndWhenFailed(output);
}

// Flushing here sends any output still buffered even when Finish is never called; the results are
// not checked.
Tool::~Tool() {
    output.Flush();
    error.Flush();
}

std::optional<int> Tool::Start(const Arguments& args, ProgramStart& start) {
    const bool fTitleStep = start.titleStep != TitleStep::kNone;
    int status = ScanArguments(
        *this, args, start.variant, start.fHelp,
        [&](char letter, const std::string& arg, size_t& k) {
            if (letter == 'F' && fTitleStep) {
                start.fTitleLine = true;
                return true;
            }
            return start.onLetter && start.onLetter(letter, arg, k);
        },
        [&](size_t& i) { return start.onPositional ? start.onPositional(i) : 0; }, start.pParameters);
    if (status) return status;

    // --lf alone is no argument: it changes only the line ends.
    const bool fNoArguments =
        std::all_of(args.begin(), args.end(), [](const std::string& arg) { return arg == "--lf"; });
    if (start.fHelp || (start.fHelpWithoutArguments && fNoArguments)) {
        start.writeHelp(*this);
        return Finish();
    }
    if (start.pOtherScreen && *start.pOtherScreen) {
        start.writeOtherScreen(*this);
        return Finish();
    }
    if (start.check)
        if ((status = start.check())) return status;
    // nullopt tells the caller to go on with its own work; a value is the exit status to return.
    if (!fTitleStep) return std::nullopt;

    KestoLine& titleLine = start.titleLine;
    // The title line is read only when -F was given; it is written back to output only for kPass.
    if (start.fTitleLine && ReadLine(titleLine) && start.titleStep == TitleStep::kPass) titleLine.Write(output);
    if (input.Failed()) return Finish(1);  // a title line cut short names nothing
    // Without a resolve hook, ResolveAllNames returns the first name it could not resolve, or null
    // when every name resolved.
    if (start.resolve)
        status = start.resolve(titleLine);
    else if (const char* pName = fields.ResolveAllNames(&titleLine))
        status = NoSuchField(pName);
    if (status) return status;
    return std::nullopt;
}

void Tool::SetLineEnding(LineEnding ending) {
    output.SetLineEnding(ending);
    error.SetLineEnding(ending);
    // The line end is also kept in err's iword, so RunMain can still write its message with it
    // after an exception.
    errStream.iword(LineEndingWord()) = static_cast<long>(ending);
}

void Tool::HelpLine(const std::string& line) {
    // helpLinesLeft at 0 stops all help lines; a negative value is never counted down, so then
    // every line is written.
    if (helpLinesLeft == 0) return;
    if (helpLinesLeft > 0) --helpLinesLeft;
    output.Put(line);
    output.NewLine();
}

void Tool::Help(std::initializer_list<const char*> lines) {
    for (const char* pLine : lines) HelpLine(pLine);
}

void Tool::HelpTitle(const char* pTitle) { Help({pTitle, kCopyrightLine, ""}); }

void Tool::HelpLimits(const std::string& more, int lineLength) {
    HelpLine("Limits:  Max input line length = " + std::to_string(lineLength) + " characters" + more + ".");
}

int Tool::Fail(const std::string& message) {
    error.Put(message);
    error.NewLine();
    // The second line tells the user how to ask for help, with the tool's name in it.
    error.Put("Type \"" + toolName + " /?\" for help.");
    error.NewLine();
    error.Flush();
    return 1;
}

int Tool::FailAlone(const std::string& message) {
    error.Put(message);
    error.NewLine();
    error.Flush();
    return 1;
}

BlockPlan Tool::SharingPlan() const { return SharingPlan(BlockPlan()); }

BlockPlan Tool::SharingPlan(const BlockPlan& own, bool fToOutput) const {
    BlockPlan sharing = own;
    // Each plan value that is nonzero overrides the tool's own value.
    if (plan.blockSize) sharing.blockSize = plan.blockSize;
    if (plan.threads) sharing.threads = plan.threads;
    if (plan.writerRoom) sharing.writerRoom = plan.writerRoom;
    // A pipe on input, or on output when the work goes there, forces one thread.
    if (input.FromPipe() || (fToOutput && output.ToPipe())) sharing.threads = 1;
    return sharing;
}

int Tool::Finish(int status) {
    // Output is flushed first, so a write failure is reported ahead of a read failure; both give
    // status 1.
    if (!output.Flush()) return FailAlone("Can't write to standard output.");
    if (input.Failed()) return FailAlone("Can't read from standard input.");
    return status;
}

// Each closed one gets a descriptor that can neither be read nor written: the
// stream's use fails as a closed stream's would, and no file of the run takes
// its number.
void HoldClosedStandardStreams() {
    // F_GETFD fails with EBADF only for a descriptor that is not open, so only closed standard
    // descriptors are replaced.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
#ifdef O_PATH
        int held = open("/", O_PATH | O_DIRECTORY);
#else
        int held = open("/", O_RDONLY | O_DIRECTORY);
#endif
        // If open already returned fd itself, it is kept as it is; otherwise it is moved to fd and
        // the extra descriptor is closed.
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

int RunMain(ProgramEntry pEntry, int argc, char** argv) {
    // This runs before the buffers below are built, so they wrap the held descriptors and never a
    // number that a later open could take.
    HoldClosedStandardStreams();
    Arguments args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    FdInBuf inBuf(0);
    FdOutBuf outBuf(1);
    FdOutBuf errBuf(2);
    std::istream in(&inBuf);
    std::ostream out(&outBuf);
    std::ostream err(&errBuf);
    try {
        return pEntry(args, in, out, err);
    } catch (const std::bad_alloc&) {
        // iword reads 0 until SetLineEnding stores a value; anything but kLf gives CR LF. The
        // message goes straight to errBuf through PutLineTo.
        const bool fLf = err.iword(LineEndingWord()) == static_cast<long>(LineEnding::kLf);
        TextWriter::PutLineTo(errBuf, kNotEnoughMemory, fLf ? LineEnding::kLf : LineEnding::kCrLf);
        return 1;
    }
}

int LineEndingWord() {
    // This index is separate from the plan slot, so the line end and the plan never share a word.
    static const int word = std::ios_base::xalloc();
    return word;
}
