/*
 * Tests for the frame every program shares: option syntax, the error report, Finish's choice
 * between a write and a read failure, the sharing plan, the argument scan, the start's steps and
 * RunMain's message for a lack of memory. Each test builds a Tool on string streams, on real pipe
 * or file descriptors, or on stream buffers whose reads or writes fail. The helpers Scan and
 * RunStart wrap ScanArguments and Tool::Start for one fixed demo program, and collect its letters,
 * positionals, output, error text and status for table-driven cases. Expected text ends its lines
 * with CR LF unless --lf was given.
 */
#include "toolframe.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

#include "cmdline.h"
#include "inblocks.h"
#include "testing.h"

namespace {

// A lone "-" is an option (a bare one), while "" is not. OptionLetter folds only a-z, so '?' and a
// byte above 127 come back unchanged.
TEST(OptionSyntax, OptionsStartWithSlashOrDash) {
    EXPECT_TRUE(IsOption("/f"));
    EXPECT_TRUE(IsOption("-"));
    EXPECT_FALSE(IsOption(""));
    EXPECT_FALSE(IsOption("f/"));
    EXPECT_EQ(OptionLetter('f'), 'F');
    EXPECT_EQ(OptionLetter('?'), '?');
    EXPECT_EQ(OptionLetter('\xe9'), '\xe9');
}

TEST(ToolReport, ErrorPairAndFinish) {
    std::istringstream in("");
    std::ostringstream out, err;
    {
        // Each Fail writes two lines, the message and then the pointer with the name as given.
        // Finish then returns its default status 0, because no read or write failed.
        Tool tool("DEMO", in, out, err);
        EXPECT_EQ(tool.Fail("Bad thing."), 1);
        EXPECT_EQ(tool.NoSuchField("x"), 1);
        EXPECT_EQ(tool.Finish(), 0);
    }
    // The default line end is CR LF, so the expected text is written with \n and passed through
    // Crlf. The error text is checked only after the Tool's scope has ended.
    EXPECT_EQ(err.str(), Crlf("Bad thing.\nType \"DEMO /?\" for help.\n"
                              "Field name \"x\" does not exist.\nType \"DEMO /?\" for help.\n"));
}

TEST(ToolReport, FileMessages) {
    std::istringstream in("");
    std::ostringstream out, err;
    {
        Tool tool("DEMO", in, out, err);
        // Only the file that does not open gets the help pointer. Read, write and create failures
        // are reported alone, and an empty name still shows its quotes.
        EXPECT_EQ(tool.CantOpenFile("a b.txt"), 1);
        EXPECT_EQ(tool.CantReadFile("in.txt"), 1);
        EXPECT_EQ(tool.CantWriteFile("out.htm"), 1);
        EXPECT_EQ(tool.CantCreateFile(""), 1);
    }
    EXPECT_EQ(err.str(), Crlf("Can't open file \"a b.txt\".\nType \"DEMO /?\" for help.\n"
                              "Can't read file \"in.txt\".\n"
                              "Can't write file \"out.htm\".\n"
                              "Can't create file \"\".\n"));
    EXPECT_EQ(out.str(), "");
}

TEST(ToolReport, FinishReportsWriteFailure) {
    std::istringstream in("a\nb\n");
    // The write of "data\n" fails, so Finish reports the output failure once and returns 1. The
    // input was never read, so no read message is added.
    FailingBuf failing;
    std::ostream out(&failing);
    std::ostringstream err;
    Tool tool("DEMO", in, out, err);
    tool.output.Put("data\n");
    EXPECT_EQ(tool.Finish(), 1);
    EXPECT_EQ(err.str(), "Can't write to standard output.\r\n");
}

TEST(ToolReport, FinishReportsReadFailureAfterTheOutput) {
    // The line "a" arrives whole. The trailing "b" has no LF and is cut off by the read failure,
    // so it is never delivered as a line.
    FailingInputBuf failing("a\nb");
    std::istream in(&failing);
    std::ostringstream out, err;
    {
        Tool tool("DEMO", in, out, err);
        KestoLine line;
        while (tool.ReadLine(line)) line.Write(tool.output);
        EXPECT_EQ(tool.Finish(), 1);
        EXPECT_EQ(out.str(), "a\r\n");  // the line the error cut off is no record
    }
    EXPECT_EQ(err.str(), "Can't read from standard input.\r\n");
}

// Reading and writing both failed: the write failure is reported, alone, which
// ever came first. Output that cannot go out is the worse loss, and once it has
// failed the input is no longer read.
TEST(ToolReport, WriteFailureWinsOverReadFailure) {
    // With room 0 the writer keeps its own buffer, so the failure shows only at Finish, after the
    // input has run into its read error. With kLeastRoom the writer flushes early, so input stops
    // before it reaches "cut" and input.Failed() stays false.
    for (size_t room : {size_t{0}, TextWriter::kLeastRoom}) {
        std::string input;
        for (int i = 0; i < 100; ++i) input += "line\n";
        FailingInputBuf failingIn(input + "cut");
        std::istream in(&failingIn);
        FailingBuf failingOut;
        std::ostream out(&failingOut);
        std::ostringstream err;
        TestPlan plan;
        plan.writerRoom = room;  // 0: the write fails at the end; else early on
        {
            Tool tool("DEMO", in, out, err, plan);
            KestoLine line;
            while (tool.ReadLine(line)) line.Write(tool.output);
            EXPECT_EQ(tool.input.Failed(), room == 0) << room;
            EXPECT_EQ(tool.Finish(), 1);
        }
        EXPECT_EQ(err.str(), "Can't write to standard output.\r\n") << room;
    }
}

TEST(ToolReport, ReadFailureInTitleLineIsReportedBeforeNames) {
    for (bool fOwnResolution : {false, true}) {
        // The title line "Na" has no LF, and its read fails. Start reports the read failure and
        // returns 1, whether Tool or the program resolves the names. It never reports "name" as a
        // missing field.
        FailingInputBuf failing("Na");
        std::istream in(&failing);
        std::ostringstream out, err;
        {
            Tool tool("DEMO", in, out, err);
            tool.fields.Add("name");
            ProgramStart start;
            if (fOwnResolution) start.resolve = [](const KestoLine&) { return 0; };
            EXPECT_EQ(tool.Start({"/F"}, start), 1);
        }
        EXPECT_EQ(out.str(), "");  // a title line cut off is none
        EXPECT_EQ(err.str(), "Can't read from standard input.\r\n");
    }
}

TEST(ToolReport, ReadingStopsOnceOutputFailed) {
    std::string input;
    // Once writing has failed, ReadLine returns false, so the loop ends well before all 100000
    // lines are read.
    for (int i = 0; i < 100000; ++i) input += "line\n";
    std::istringstream in(input);
    FailingBuf failing;
    std::ostream out(&failing);
    std::ostringstream err;
    Tool tool("DEMO", in, out, err);
    KestoLine line;
    int lines = 0;
    while (tool.ReadLine(line)) {
        line.Write(tool.output);
        ++lines;
    }
    EXPECT_LT(lines, 100000);
    EXPECT_EQ(tool.Finish(), 1);
}

TEST(ToolLifetime, EachRunHasIdentifiersOfItsOwn) {
    std::istringstream in;
    std::ostringstream out, err;
    Tool first("DEMO", in, out, err);
    first.fields.Add("gone");
    // Both Tools share the same streams, yet the second sees none of the first's identifiers.
    // ResolveAllNames against an empty title gives nullptr when nothing is left unresolved, and
    // "gone" when that name cannot be found.
    Tool second("DEMO", in, out, err);
    KestoLine never;
    EXPECT_EQ(second.fields.ResolveAllNames(&never), nullptr);
    EXPECT_STREQ(first.fields.ResolveAllNames(&never), "gone");
}

// In a pipeline the other processors are busy with the other programs: a run
// with standard input or output on a pipe keeps to one thread. A run writing
// files of its own is not held back by a pipe on standard output.
TEST(ToolSharingPlan, OneThreadAtEitherEndOfAPipe) {
    int ends[2];
    // A real pipe and a temporary regular file. Only the kind of descriptor matters, since nothing
    // is read or written, so the file backs both the input and the output buffer.
    ASSERT_EQ(pipe(ends), 0);
    FILE* pFile = tmpfile();
    ASSERT_NE(pFile, nullptr);
    FdInBuf pipeIn(ends[0]), fileIn(fileno(pFile));
    FdOutBuf pipeOut(ends[1]), fileOut(fileno(pFile));
    struct Case {
        std::streambuf* pIn;
        std::streambuf* pOut;
        bool fToOutput;  // false: the run writes files of its own
        size_t threads;
    };
    // The own plan's 3 threads survive only when neither end is a pipe, or when just standard
    // output is a pipe and the run writes its own files. A pipe on input always gives 1.
    const Case cases[] = {
        {&fileIn, &fileOut, true, 3}, {&pipeIn, &fileOut, true, 1},  {&fileIn, &pipeOut, true, 1},
        {&pipeIn, &pipeOut, true, 1}, {&fileIn, &pipeOut, false, 3}, {&pipeIn, &fileOut, false, 1},
    };
    for (const Case& c : cases) {
        std::istream in(c.pIn);
        std::ostream out(c.pOut);
        std::ostringstream err;
        Tool tool("DEMO", in, out, err);
        BlockPlan plan;
        plan.threads = 3;
        EXPECT_EQ(tool.SharingPlan(plan, c.fToOutput).threads, c.threads)
            << (c.pIn == &pipeIn) << (c.pOut == &pipeOut) << c.fToOutput;
    }
    fclose(pFile);
    close(ends[0]);
    close(ends[1]);
}

// The plan given on a run's input replaces the program's own block size and
// threads where it sets them; a pipe still keeps the run to one thread; a run
// on another stream has no plan.
TEST(ToolSharingPlan, TheGivenPlanReplacesTheOwn) {
    // The aggregate gives blockSize 1000 and threads 4, as the plain run's checks below show.
    const BlockPlan own{1000, 4};
    TestPlan plan;
    plan.blockSize = 64;
    plan.writerRoom = 100;
    std::ostringstream out, err;
    std::istringstream in("a\n");
    // The stream keeps only a pointer, so plan must outlive every Tool built on in. The plan's
    // threads of 0 keep the own 4.
    GivePlan(in, &plan);
    {
        Tool tool("DEMO", in, out, err);
        EXPECT_EQ(tool.SharingPlan(own).blockSize, 64u);
        EXPECT_EQ(tool.SharingPlan(own).threads, 4u);
        EXPECT_EQ(tool.plan.writerRoom, 100u);
    }
    // A change to the plan after GivePlan is seen by the next Tool, because the stream holds a
    // pointer and not a copy.
    plan.threads = 3;
    {
        Tool tool("DEMO", in, out, err);
        EXPECT_EQ(tool.SharingPlan(own).threads, 3u);
    }
    // No plan was given on this stream, so the program's own values stand.
    std::istringstream other("a\n");
    Tool plain("DEMO", other, out, err);
    EXPECT_EQ(plain.SharingPlan(own).blockSize, 1000u);
    EXPECT_EQ(plain.SharingPlan(own).threads, 4u);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FdInBuf pipeIn(ends[0]);
    std::istream piped(&pipeIn);
    // Even with a plan that asks for 3 threads, a pipe on input keeps the run to 1.
    GivePlan(piped, &plan);
    Tool pipedTool("DEMO", piped, out, err);
    EXPECT_EQ(pipedTool.SharingPlan(own).threads, 1u);
    close(ends[0]);
    close(ends[1]);
}

}  // namespace

namespace {

struct ScanResult {
    // Accepted letters in order, and each positional in brackets, so that an empty argument shows
    // as [].
    std::string letters, positionals, err;
    bool fHelp = false;
    int status = 0;
};

// Letters it knows: F, and V which takes the digits behind it.
ScanResult Scan(const char* pCommandLine, OptionVariant variant) {
    std::istringstream in;
    std::ostringstream out, err;
    ScanResult r;
    {
        Tool tool("DEMO", in, out, err);
        Arguments args = SplitCommandLine(pCommandLine);
        r.status = ScanArguments(
            tool, args, variant, r.fHelp,
            [&](char letter, const std::string& arg, size_t& k) {
                if (letter != 'F' && letter != 'V') return false;
                r.letters += letter;
                while (letter == 'V' && k + 1 < arg.size() && isdigit(static_cast<unsigned char>(arg[k + 1]))) ++k;
                return true;
            },
            [&](size_t& i) {
                r.positionals += "[" + args[i] + "]";
                return 0;
            });
    }
    r.err = err.str();
    return r;
}

TEST(ScanArguments, AllLetters) {
    // Trace: "/fV12f" gives FVF; "x" is positional; the bare "-" gives no letter with all letters;
    // "" is positional as []; "-F" gives F.
    ScanResult r = Scan("/fV12f x - \"\" -F", OptionVariant::kAllLetters);
    EXPECT_EQ(r.letters, "FVFF");
    EXPECT_EQ(r.positionals, "[x][]");
    EXPECT_EQ(r.status, 0);

    // ? sets help in the middle of "/F?", and the scan ends before "/X", so it raises no error.
    r = Scan("/F? /X", OptionVariant::kAllLetters);
    EXPECT_TRUE(r.fHelp);
    EXPECT_EQ(r.status, 0);

    // The argument that asked for help is still read to its end, so the X after ? is reported as
    // invalid.
    r = Scan("/?X", OptionVariant::kAllLetters);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Invalid option \"/?X\".\r\nType \"DEMO /?\" for help.\r\n");
}

TEST(ScanArguments, FirstLetter) {
    // Only the first character is a letter: "xyz" is F's value and is not checked, and "/help" is
    // just H. The scan stops before "/X".
    ScanResult r = Scan("/Fxyz /help /X", OptionVariant::kFirstLetter);
    EXPECT_EQ(r.letters, "F");
    EXPECT_TRUE(r.fHelp);
    EXPECT_EQ(r.status, 0);

    // An empty argument is positional here too, never a bare option.
    r = Scan("\"\" /f \"\"", OptionVariant::kFirstLetter);
    EXPECT_EQ(r.positionals, "[][]");
    EXPECT_EQ(r.letters, "F");
    EXPECT_EQ(r.status, 0);

    // "/" and "-" are shorter than two characters. In "/x?" the letter X is unknown, and the ? is
    // part of its value, not a help request.
    for (const char* pBare : {"/", "-", "/x?"}) {
        r = Scan(pBare, OptionVariant::kFirstLetter);
        EXPECT_EQ(r.status, 1) << pBare;
        EXPECT_EQ(r.err, "Invalid option \"" + std::string(pBare) + "\".\r\nType \"DEMO /?\" for help.\r\n");
    }
}

// A demo program's start: letters V and I (its other screen), positional
// arguments are field identifiers, and a check that wants one.
struct StartResult {
    std::string out;
    std::string err;
    int status = -1;  // -1: the run goes on
    std::string title;
    std::vector<int> fields;
};

// The scan itself takes F unless there is no title step, so the demo accepts F only with kNone. A
// status of -1 means Start returned nothing and the run goes on.
StartResult RunStart(const char* pCommandLine, const std::string& input, TitleStep titleStep,
                     bool fHelpWithoutArguments = false) {
    std::istringstream in(input);
    std::ostringstream out, err;
    StartResult r;
    {
        Tool tool("DEMO", in, out, err);
        Arguments args = SplitCommandLine(pCommandLine);
        std::vector<const FieldIdentifier*> identifiers;
        bool fOther = false;
        ProgramStart start;
        start.titleStep = titleStep;
        start.onLetter = [&](char letter, const std::string&, size_t&) {
            if (letter == 'I') fOther = true;
            return letter == 'V' || letter == 'I' || (letter == 'F' && titleStep == TitleStep::kNone);
        };
        start.onPositional = [&](size_t& i) {
            // The pointer to the added identifier is read after Start, so it shows the resolved
            // value.
            identifiers.push_back(&tool.fields.Add(args[i].c_str()));
            return 0;
        };
        start.writeHelp = [](Tool& t) { t.Help({"HELP"}); };
        start.fHelpWithoutArguments = fHelpWithoutArguments;
        start.pOtherScreen = &fOther;
        start.writeOtherScreen = [](Tool& t) { t.Help({"OTHER"}); };
        start.check = [&] { return identifiers.empty() ? tool.Fail("No fields.") : 0; };
        // Start gives a status only when it ends the run through a screen or an error.
        if (std::optional<int> status = tool.Start(args, start)) r.status = *status;
        r.title = LineText(start.titleLine);
        for (const FieldIdentifier* pId : identifiers) r.fields.push_back(*pId);
    }
    r.out = out.str();
    r.err = err.str();
    return r;
}

const char kPointer[] = "Type \"DEMO /?\" for help.\r\n";

TEST(ToolStart, StepsInTheirOrder) {
    // Trace: an error before the help request wins, while help before /X ends the scan; help wins
    // over the other screen; the check runs before the title step, so "/V" neither reads nor
    // passes a title line; with kNone, "b" is never resolved; among the missing c and d the
    // right-most, d, is reported; without /F, "b" resolves against an empty title and fails.
    const struct {
        const char* pCommandLine;
        TitleStep titleStep;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"/X /?", TitleStep::kPass, "", "Invalid option \"/X\".\r\n" + std::string(kPointer), 1},
        {"/? /X", TitleStep::kPass, "HELP\r\n", "", 0},
        {"/I /?", TitleStep::kPass, "HELP\r\n", "", 0},
        {"/I", TitleStep::kPass, "OTHER\r\n", "", 0},
        {"/V", TitleStep::kPass, "", "No fields.\r\n" + std::string(kPointer), 1},  // before the title step
        {"/F b", TitleStep::kPass, "a\tB\r\n", "", -1},
        {"/F b", TitleStep::kRead, "", "", -1},
        {"/F b", TitleStep::kNone, "", "", -1},  // no title step, no names resolved
        {"/F c b d", TitleStep::kPass, "a\tB\r\n", "Field name \"d\" does not exist.\r\n" + std::string(kPointer), 1},
        {"c b", TitleStep::kRead, "", "Field name \"b\" does not exist.\r\n" + std::string(kPointer), 1},
    };
    for (const auto& c : cases) {
        StartResult r = RunStart(c.pCommandLine, "a\tB\nx\n", c.titleStep);
        EXPECT_EQ(r.out, c.out) << c.pCommandLine;
        EXPECT_EQ(r.err, c.err) << c.pCommandLine;
        EXPECT_EQ(r.status, c.status) << c.pCommandLine;
    }
}

TEST(ToolStart, TitleLineAndNames) {
    // The title holds the line's text without its line end. "b" matches the title's second field
    // B, so it gets 2, and "3" stays 3.
    StartResult r = RunStart("/F b 3", "a\tB\nx\n", TitleStep::kRead);
    EXPECT_EQ(r.title, "a\tB");
    EXPECT_EQ(r.fields, (std::vector<int>{2, 3}));
    // Without /F there is no title line, yet a numeric identifier needs none, so the run goes on.
    r = RunStart("3", "a\tB\nx\n", TitleStep::kRead);
    EXPECT_EQ(r.title, "");
    EXPECT_EQ(r.status, -1);
    // An empty command line shows help only with fHelpWithoutArguments. Otherwise the check fails
    // with "No fields." and status 1.
    EXPECT_EQ(RunStart("", "", TitleStep::kPass, true).out, "HELP\r\n");
    EXPECT_EQ(RunStart("", "", TitleStep::kPass, false).status, 1);
}

TEST(ToolStart, LfWhereAnOptionMayStand) {
    const struct {
        const char* pCommandLine;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"--lf /F b", "a\tB\n", "", -1},
        {"/F --lf b", "a\tB\n", "", -1},
        {"/F b --lf --lf", "a\tB\n", "", -1},
        {"--lf /? /X", "HELP\n", "", 0},
        {"--lf /I", "OTHER\n", "", 0},
        {"--lf /V", "", "No fields.\nType \"DEMO /?\" for help.\n", 1},
        {"b --lf /X", "", "Invalid option \"/X\".\nType \"DEMO /?\" for help.\n", 1},
        {"--lf /F d", "a\tB\n", "Field name \"d\" does not exist.\nType \"DEMO /?\" for help.\n", 1},
        // The scan ends at a help request or an error: a --lf behind it is not seen.
        {"/? --lf", "HELP\r\n", "", 0},
        {"/X --lf", "", "Invalid option \"/X\".\r\n" + std::string(kPointer), 1},
        // Only the whole argument, written so.
        {"--LF /F b", "", "Invalid option \"--LF\".\r\n" + std::string(kPointer), 1},
        {"/F --lf=1 b", "", "Invalid option \"--lf=1\".\r\n" + std::string(kPointer), 1},
    };
    for (const auto& c : cases) {
        // A --lf before an error still takes effect, so "b --lf /X" reports its invalid option
        // with LF ends.
        StartResult r = RunStart(c.pCommandLine, "a\tB\nx\n", TitleStep::kPass);
        EXPECT_EQ(r.out, c.out) << c.pCommandLine;
        EXPECT_EQ(r.err, c.err) << c.pCommandLine;
        EXPECT_EQ(r.status, c.status) << c.pCommandLine;
    }
    // --lf alone is no argument: a program that shows its help without any shows it.
    EXPECT_EQ(RunStart("--lf", "", TitleStep::kPass, true).out, "HELP\n");
    EXPECT_EQ(RunStart("--lf", "", TitleStep::kPass, false).err, "No fields.\nType \"DEMO /?\" for help.\n");
}

// A run that takes its arguments and then runs out of memory.
int RunOutOfMemory(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("DEMO", in, out, err);
    ProgramStart start;
    start.titleStep = TitleStep::kNone;
    if (std::optional<int> status = tool.Start(args, start)) return *status;
    // Thrown once the start has run, so any --lf has already set the line end. RunMain then
    // reports kNotEnoughMemory itself and returns 1.
    throw std::bad_alloc();
}

// RunMain's own message ends its line as the run's other lines would.
TEST(RunMain, NotEnoughMemoryEndsAsTheRunsLines) {
    const struct {
        std::vector<const char*> args;
        const char* pExpected;
    } cases[] = {
        {{"demo"}, "Not enough memory.\r\n"},
        {{"demo", "--lf"}, "Not enough memory.\n"},
        {{"demo", "--lf", "x"}, "Not enough memory.\n"},
    };
    for (const auto& c : cases) {
        char path[] = "/tmp/kesto_memoryXXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        // Anything still buffered on stderr is flushed first, so it does not land in the file once
        // descriptor 2 is redirected.
        std::fflush(stderr);
        const int savedErr = dup(2);
        // RunMain writes to the process's real standard error, so descriptor 2 is pointed at the
        // temporary file for the call and restored afterwards.
        dup2(fd, 2);
        std::vector<char*> argv;
        for (const char* pArg : c.args) argv.push_back(const_cast<char*>(pArg));
        const int status = RunMain(RunOutOfMemory, static_cast<int>(argv.size()), argv.data());
        dup2(savedErr, 2);
        close(savedErr);
        char text[64] = {};
        // dup2 shares the file offset, which RunMain's writes left at the end, so the file is read
        // from offset 0 with pread. At most 63 bytes are read into the zeroed buffer.
        const ssize_t got = pread(fd, text, sizeof text - 1, 0);
        close(fd);
        unlink(path);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(std::string(text, got > 0 ? static_cast<size_t>(got) : 0), c.pExpected) << c.args.size();
    }
}

}  // namespace
