// The conventions every program shares, tested once over all of them: text-mode
// input (CR dropped, Ctrl-Z ends it, a NUL ends the record), the last line
// without a line end, lines past 10000 characters in pieces, CR LF on output,
// failing standard streams, the option scan of each variant, /?, --help and
// --version, and each program's own screens and usage errors. Each input
// convention is one row of kConventions and each program one row of Programs(),
// stated in <program>/<program>_conventions.cpp: a minimal argument set, a model
// of what it writes for the records it reads, its option variant and its own
// command-line cases. The other conventions are tests of StreamConventions, run
// for every program. Cases run in-process and through the executables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cellpress.h"
#include "cmdline.h"
#include "conventions.h"
#include "rowhound.h"
#include "testing.h"
#include "wordmill.h"

std::vector<std::string> Fields(const std::string& record) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = record.find('\t', start);
        fields.push_back(record.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

std::string Join(const std::vector<std::string>& fields) {
    std::string record;
    for (size_t i = 0; i < fields.size(); ++i) record += (i ? "\t" : "") + fields[i];
    return record;
}

std::string Folded(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

namespace {
using namespace std::string_literals;

const std::vector<std::string>& ProgramList() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        std::string text = KESTO_PROGRAM_LIST;  // the names of programs.txt, separated by commas
        for (size_t start = 0; start <= text.size();) {
            size_t end = std::min(text.find(',', start), text.size());
            list.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return list;
    }();
    return names;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<Program>& Rows() {
    static std::vector<Program> rows;
    return rows;
}
}  // namespace

bool AddProgram(const Program& program) {
    Rows().push_back(program);
    return true;
}

void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

const std::vector<Program>& Programs() {
    static const std::vector<Program> ordered = [] {
        std::vector<Program> rows;
        for (const std::string& name : ProgramList())
            for (const Program& row : Rows())
                if (Lower(row.name) == name) rows.push_back(row);
        return rows;
    }();
    return ordered;
}

namespace {

// A program of programs.txt without its row here would escape every convention.
TEST(ProgramList, EveryProgramHasItsRow) {
    for (const std::string& name : ProgramList()) {
        bool fFound = false;
        for (const Program& row : Rows()) fFound = fFound || Lower(row.name) == name;
        EXPECT_TRUE(fFound) << name << ": no row (" << name << "/" << name << "_conventions.cpp)";
    }
    EXPECT_EQ(Rows().size(), ProgramList().size());
}

// PATCHROW reads a named file of "A: value" lines, each followed by a blank line
// ending the record, instead of standard input.
const char kSparseFile[] = "conventions_sparse.txt";
std::string SparseText(const std::string& input) {
    std::string text = input.empty() ? "" : "A: ";
    for (size_t i = 0; i < input.size(); ++i) {
        text += input[i];
        if (input[i] == '\n') text += i + 1 < input.size() ? "\nA: " : "\n";
    }
    return text;
}

struct Convention {
    const char* name;
    std::string input;
    Records records;     // what the program must read from it
    bool viaSparseFile;  // also checked through PATCHROW's file (whose lines are cut at 254)
};

const std::string kLongLine = "a\t" + std::string(24998, 'z') + "\tb\n";

const Convention kConventions[] = {
    {"CrDroppedWhereverItStands", "a\rb\tc\r\n\rd\r\n", {"ab\tc", "d"}, true},
    {"CtrlZEndsTheInput",
     "a\tb\nc\x1a"
     "d\ne\n",
     {"a\tb", "c"},
     true},
    {"CtrlZAtALineStart",
     "a\n\x1a"
     "b\n",
     {"a"},
     false},
    {"NulEndsTheRecord", "a\tb\0c\td\ne\0f\tg\nh\n"s, {"a\tb", "e", "h"}, true},
    {"LastLineWithoutLineEnd", "a\tb\nx", {"a\tb", "x"}, true},
    {"EmptyInput", "", {}, true},
    {"EmptyLines", "\n\nx\n", {"", "", "x"}, false},
    {"LineOf10000ArrivesWhole", std::string(9998, 'q') + "\tr\n", {std::string(9998, 'q') + "\tr"}, false},
    {"LineOf10001IsAPieceAndAnEmptyRecord", std::string(10001, 'y') + "\n", {std::string(10001, 'y'), ""}, false},
    {"LongLineInPiecesOf10001",
     kLongLine,
     {"a\t" + std::string(9999, 'z'), std::string(10001, 'z'), std::string(4998, 'z') + "\tb"},
     false},
    {"LongLastLineWithoutLineEnd", std::string(10001, 'p'), {std::string(10001, 'p')}, false},
};

void PrintTo(const Convention& convention, std::ostream* os) { *os << convention.name; }

// Writes PATCHROW's file while a case runs.
class SparseFile {
public:
    SparseFile(const Program& program, const std::string& input) : used(program.readsFile) {
        if (!used) return;
        std::ofstream file(kSparseFile, std::ios::binary);
        file << SparseText(input);
    }
    ~SparseFile() {
        if (used) std::remove(kSparseFile);
    }
    SparseFile(const SparseFile&) = delete;
    SparseFile& operator=(const SparseFile&) = delete;

private:
    bool used;
};

class Conventions : public ::testing::TestWithParam<std::tuple<Program, Convention>> {};

TEST_P(Conventions, HoldInProcessAndThroughTheExecutable) {
    const Program& program = std::get<0>(GetParam());
    const Convention& convention = std::get<1>(GetParam());
    if (program.readsFile && !convention.viaSparseFile) GTEST_SKIP() << "not expressible in a sparse file";
    const std::string expected = Crlf(program.expected(convention.records));
    SparseFile file(program, convention.input);

    RunResult r = RunInProcess(program.entry, program.commandLine, program.readsFile ? "" : convention.input);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = RunExecutable(program.executable, program.commandLine, program.readsFile ? "" : convention.input);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, Conventions,
                         ::testing::Combine(::testing::ValuesIn(Programs()), ::testing::ValuesIn(kConventions)),
                         [](const ::testing::TestParamInfo<std::tuple<Program, Convention>>& caseInfo) {
                             return std::string(std::get<0>(caseInfo.param).name) + "_" +
                                    std::get<1>(caseInfo.param).name;
                         });

// The records a reader takes from input: CR dropped, the input ended at Ctrl-Z,
// lines cut in pieces of 10001, each record ended by its first NUL or LF.
Records RecordsOf(const std::string& input) {
    std::string text;
    for (char c : input) {
        if (c == '\x1a') break;
        if (c != '\r') text += c;
    }
    Records records;
    for (size_t at = 0; at < text.size();) {
        size_t lf = text.find('\n', at);
        size_t end = std::min(lf == std::string::npos ? text.size() : lf + 1, at + 10001);
        std::string piece = text.substr(at, end - at);
        records.push_back(piece.substr(0, piece.find_first_of("\0\n"s)));
        at = end;
    }
    return records;
}

// An input of many read blocks, which the streaming programs share between
// threads: every convention of kConventions somewhere in it, in no pattern.
std::string LargeInput() {
    std::string input;
    TestRandom random(17);
    while (input.size() < 3000000) {
        unsigned kind = random.Below(400);
        if (kind == 0) {
            input += std::string(10000 + random.Below(30000), 'z') + "\tq\n";
        } else if (kind == 1) {
            input += std::string(10001, 'y') + "\n";
        } else {
            for (unsigned f = random.Below(6); f > 0; --f) {
                unsigned what = random.Below(40);
                input += what == 0   ? "x"s
                         : what == 1 ? "a\0b"s
                         : what == 2 ? "c\rd"s
                                     : std::string(random.Below(12), "abcde"[random.Below(5)]);
                if (f > 1) input += '\t';
            }
            input += random.Below(30) ? "\n" : "\r\n";
        }
    }
    return input + "last\tline";
}

TEST(LargeInput, EveryProgramReadsItAsOneReaderWould) {
    const std::string input = LargeInput();
    const Records records = RecordsOf(input);
    for (const Program& program : Programs()) {
        if (program.readsFile) continue;
        const std::string expected = Crlf(program.expected(records));
        RunResult r = RunInProcess(program.entry, program.commandLine, input);
        EXPECT_TRUE(r.out == expected) << program.name << " in-process";
        EXPECT_EQ(r.err, "") << program.name;
        EXPECT_EQ(r.status, 0) << program.name;
        r = RunExecutable(program.executable, program.commandLine, input);
        EXPECT_TRUE(r.out == expected) << program.name << " executable";
        EXPECT_EQ(r.err, "") << program.name;
        EXPECT_EQ(r.status, 0) << program.name;
    }
}

// A full device takes nothing: the programs stop and say so, whatever the size of the input.
TEST(LargeInput, FullDeviceIsReported) {
    const std::string input = LargeInput();
    for (const Program& program : Programs()) {
        if (program.readsFile) continue;
        RunResult r = RunExecutable(program.executable, program.commandLine, input, "/dev/full");
        EXPECT_EQ(r.err, "Can't write to standard output.\r\n") << program.name;
        EXPECT_EQ(r.status, 1) << program.name;
    }
}

// The help screen as tests/golden/<program>/help.txt holds it, with CR LF.
std::string HelpScreen(const Program& program) {
    std::string name = program.name;
    for (char& c : name) c = static_cast<char>(c - 'A' + 'a');
    return Crlf(Golden(name + "/help.txt"));
}

// What --version writes: the help screen's title and copyright lines.
std::string Version(const Program& program) {
    std::string help = HelpScreen(program);
    return help.substr(0, help.find("\r\n", help.find("\r\n") + 2) + 2);
}

std::string InvalidOption(const Program& program, const std::string& arg) {
    return Crlf("Invalid option \"" + arg + "\".\nType \"" + program.name + " /?\" for help.\n");
}

// Failing standard streams, the messages, --help and --version, whatever the input.
class StreamConventions : public ::testing::TestWithParam<Program> {};

const char kWriteError[] = "Can't write to standard output.\r\n";

TEST_P(StreamConventions, FailingOutputStreamIsReported) {
    const Program& program = GetParam();
    SparseFile file(program, "a\nb\n");
    for (const char* commandLine : {program.commandLine, "/?", "--version"}) {
        RunResult r = RunWithFailingOutput(program.entry, commandLine, program.readsFile ? "" : "a\nb\n");
        EXPECT_EQ(r.err, kWriteError) << commandLine;
        EXPECT_EQ(r.status, 1) << commandLine;
    }
}

TEST_P(StreamConventions, FullDeviceIsReported) {
    const Program& program = GetParam();
    SparseFile file(program, "a\nb\n");
    for (const char* commandLine : {program.commandLine, "/?"}) {
        RunResult r = RunExecutable(program.executable, commandLine, program.readsFile ? "" : "a\nb\n", "/dev/full");
        EXPECT_EQ(r.err, kWriteError) << commandLine;
        EXPECT_EQ(r.status, 1) << commandLine;
    }
}

TEST_P(StreamConventions, MessagesEndInCrLf) {
    const Program& program = GetParam();
    RunResult r = RunExecutable(program.executable, "/Q", "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, InvalidOption(program, "/Q"));
    EXPECT_EQ(r.status, 1);
}

TEST_P(StreamConventions, HelpIsTheHelpScreen) {
    const Program& program = GetParam();
    // Like /?, --help ends the scan: nothing after it is examined.
    for (const char* commandLine : {"/?", "--help", "--help /X", "/F --help", "--help --version"}) {
        RunResult r = RunInProcess(program.entry, commandLine, "a\n");
        EXPECT_EQ(r.out, HelpScreen(program)) << commandLine;
        EXPECT_EQ(r.err, "") << commandLine;
        EXPECT_EQ(r.status, 0) << commandLine;
    }
    for (const char* commandLine : {"/?", "--help"}) {
        RunResult r = RunExecutable(program.executable, commandLine, "");
        EXPECT_EQ(r.out, HelpScreen(program)) << commandLine;
        EXPECT_EQ(r.err, "") << commandLine;
        EXPECT_EQ(r.status, 0) << commandLine;
    }
}

TEST_P(StreamConventions, VersionIsTitleAndCopyright) {
    const Program& program = GetParam();
    // The title line starts with the name in capitals; the copyright line follows.
    EXPECT_EQ(Version(program).rfind(std::string(program.name) + ", ", 0), 0u);
    EXPECT_NE(Version(program).find(std::string(kCopyrightLine) + "\r\n"), std::string::npos);
    for (const char* commandLine : {"--version", "--version /X", "--version --help", "/F --version"}) {
        RunResult r = RunInProcess(program.entry, commandLine, "a\n");
        EXPECT_EQ(r.out, Version(program)) << commandLine;
        EXPECT_EQ(r.err, "") << commandLine;
        EXPECT_EQ(r.status, 0) << commandLine;
    }
    RunResult r = RunExecutable(program.executable, "--version", "");
    EXPECT_EQ(r.out, Version(program));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_P(StreamConventions, NearMissesOfLongOptionsAreInvalid) {
    const Program& program = GetParam();
    for (const char* arg : {"--HELP", "--Version", "--help=1", "---help", "--versio", "--", "/--help"}) {
        RunResult r = RunInProcess(program.entry, arg, "a\n");
        EXPECT_EQ(r.out, "") << arg;
        EXPECT_EQ(r.err, InvalidOption(program, arg)) << arg;
        EXPECT_EQ(r.status, 1) << arg;
    }
    // An error before the request wins, as it does before /?.
    for (const char* commandLine : {"/X --help", "/X --version"}) {
        RunResult r = RunInProcess(program.entry, commandLine, "a\n");
        EXPECT_EQ(r.out, "") << commandLine;
        EXPECT_EQ(r.err, InvalidOption(program, "/X")) << commandLine;
        EXPECT_EQ(r.status, 1) << commandLine;
    }
}

// The option scan of each variant: a help request ends the scan, an error before
// it wins, and which characters are letters.
struct ScanCase {
    const char* commandLine;
    const char* invalid;  // the argument reported as invalid, or null: the help screen
};

const ScanCase kAllLettersScan[] = {
    {"/?", nullptr},    {"/h", nullptr}, {"-H", nullptr}, {"/F?", nullptr}, {"/?F", nullptr},
    {"/? /X", nullptr}, {"/X /?", "/X"}, {"/?X", "/?X"},  {"/FX", "/FX"},
};
const ScanCase kFirstLetterScan[] = {
    {"/?", nullptr},    {"-h", nullptr}, {"/Help", nullptr}, {"-help", nullptr}, {"/F /?", nullptr},
    {"/? /X", nullptr}, {"/X /?", "/X"}, {"/x?", "/x?"},     {"/", "/"},         {"-", "-"},
};

TEST_P(StreamConventions, OptionScanOfItsVariant) {
    const Program& program = GetParam();
    const bool fAllLetters = program.variant == OptionVariant::AllLetters;
    for (const ScanCase& c : fAllLetters
                                 ? std::vector<ScanCase>(std::begin(kAllLettersScan), std::end(kAllLettersScan))
                                 : std::vector<ScanCase>(std::begin(kFirstLetterScan), std::end(kFirstLetterScan))) {
        RunResult r = RunInProcess(program.entry, c.commandLine, "a\n");
        EXPECT_EQ(r.out, c.invalid ? "" : HelpScreen(program)) << c.commandLine;
        EXPECT_EQ(r.err, c.invalid ? InvalidOption(program, c.invalid) : "") << c.commandLine;
        EXPECT_EQ(r.status, c.invalid ? 1 : 0) << c.commandLine;
    }
    if (!fAllLetters) return;
    // A bare - has no letters and does nothing.
    SparseFile file(program, "a\tb\nx\n");
    RunResult r =
        RunInProcess(program.entry, std::string("- ") + program.commandLine, program.readsFile ? "" : "a\tb\nx\n");
    EXPECT_EQ(r.out, Crlf(program.expected({"a\tb", "x"})));
    EXPECT_EQ(r.status, 0);
}

std::string Lowered(const char* name) { return Lower(name); }

TEST_P(StreamConventions, ItsOwnScreensAndUsageErrors) {
    const Program& program = GetParam();
    for (const UsageCase& c : program.usage) {
        RunResult r = RunInProcess(program.entry, c.commandLine, c.input);
        if (c.screen) {
            EXPECT_EQ(r.out, Crlf(Golden(Lowered(program.name) + "/" + c.screen))) << c.commandLine;
            EXPECT_EQ(r.err, "") << c.commandLine;
            EXPECT_EQ(r.status, 0) << c.commandLine;
            continue;
        }
        std::string err = c.message.empty() ? "" : c.message + "\n";
        if (!c.message.empty() && c.fPointer) err += "Type \"" + std::string(program.name) + " /?\" for help.\n";
        EXPECT_EQ(r.out, Crlf(c.out)) << c.commandLine;
        EXPECT_EQ(r.err, Crlf(err)) << c.commandLine;
        EXPECT_EQ(r.status, c.message.empty() ? 0 : 1) << c.commandLine;
    }
}

TEST(FieldNumbers, TheLargestCostsNoMoreMemoryThanASmallOne) {
    // A field beyond every record is empty, however large its number.
#ifdef KESTO_ASAN
    GTEST_SKIP() << "address space limits do not mix with the address sanitizer";
#else
    const struct {
        const char* executable;
        const char* commandLine;
        const char* out;
    } cases[] = {
        {COLDEAL_EXE, "2147483647 1", "\ta\r\n"},
        {ROWHOUND_EXE, "2147483647 \"\"", "a\tb\r\n"},
        {SPLAYROW_EXE, "2147483647", ""},
        {CELLPRESS_EXE, "2147483647 <%s>", "a\tb\r\n"},
        {WORDMILL_EXE, "2147483647 /L a b", "a\tb\r\n"},
    };
    for (const auto& c : cases) {
        Arguments args{"-c", "ulimit -v 200000 && exec \"$0\" \"$@\"", c.executable};
        for (const std::string& arg : SplitCommandLine(c.commandLine)) args.push_back(arg);
        RunResult r = RunExecutable("/bin/sh", args, "a\tb\n");
        EXPECT_EQ(r.out, c.out) << c.executable;
        EXPECT_EQ(r.err, "") << c.executable;
        EXPECT_EQ(r.status, 0) << c.executable;
    }
#endif
}

TEST(LongOptions, AnArgumentTakenAsAValueStaysAValue) {
    // The pattern after a field, the format after a field, and WORDMILL's
    // parameters after /L are taken whatever they start with.
    EXPECT_EQ(RunInProcess(RunRowhound, "1 --help", "--help\nx\n").out, "--help\r\n");
    EXPECT_EQ(RunInProcess(RunCellpress, "1 --version", "x\n").out, "--version\r\n");
    EXPECT_EQ(RunInProcess(RunWordmill, "/L --help --version", "--HELP\n").out, "--version\r\n");
}

const char kReadError[] = "Can't read from standard input.\r\n";

// A failing read ends the input after the records read before it; the run ends
// with the message and status 1.
TEST_P(StreamConventions, ReadErrorIsReportedAfterWhatWasRead) {
    const Program& program = GetParam();
    if (program.readsFile) GTEST_SKIP() << "PATCHROW reads its named file";
    RunResult r = RunWithFailingInput(program.entry, program.commandLine, "a\tb\nx");
    EXPECT_EQ(r.out, Crlf(program.expected({"a\tb", "x"})));
    EXPECT_EQ(r.err, kReadError);
    EXPECT_EQ(r.status, 1);

    // A folder, and a closed descriptor, as standard input of the executable.
    for (const char* stdinPath : {"/tmp", static_cast<const char*>(nullptr)}) {
        r = RunExecutableOnStdin(program.executable, program.commandLine, stdinPath);
        EXPECT_EQ(r.out, "") << (stdinPath ? stdinPath : "closed");
        EXPECT_EQ(r.err, kReadError) << (stdinPath ? stdinPath : "closed");
        EXPECT_EQ(r.status, 1) << (stdinPath ? stdinPath : "closed");
    }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, StreamConventions, ::testing::ValuesIn(Programs()),
                         [](const ::testing::TestParamInfo<Program>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

}  // namespace
