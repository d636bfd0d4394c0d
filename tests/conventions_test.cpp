// The conventions every program shares, tested once over all of them: text-mode
// input (CR dropped, Ctrl-Z ends it, a NUL ends the record), the last line
// without a line end, lines past 10000 characters in pieces, CR LF on output
// (LF alone with --lf), failing standard streams, the option scan of each
// variant, /?, --help and --version, and each program's own screens and usage
// errors. Each input
// convention is one row of kConventions and each program one row of Programs(),
// stated in <program>/<program>_conventions.cpp: a minimal argument set, a model
// of what it writes for the records it reads, its option variant and its own
// command-line cases. The other conventions are tests of StreamConventions, run
// for every program. Cases run in-process and through the executables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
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

void PrintTo(const Program& program, std::ostream* pOs) { *pOs << program.pName; }

const std::vector<Program>& Programs() {
    static const std::vector<Program> ordered = [] {
        std::vector<Program> rows;
        for (const std::string& name : ProgramList())
            for (const Program& row : Rows())
                if (Lower(row.pName) == name) rows.push_back(row);
        return rows;
    }();
    return ordered;
}

namespace {

// A program of programs.txt without its row here would escape every convention.
TEST(ProgramList, EveryProgramHasItsRow) {
    for (const std::string& name : ProgramList()) {
        bool fFound = false;
        for (const Program& row : Rows()) fFound = fFound || Lower(row.pName) == name;
        EXPECT_TRUE(fFound) << name << ": no row (" << name << "/" << name
                            << "_conventions.cpp), or the program is not built (program_parts names what it lacks)";
    }
    EXPECT_EQ(Rows().size(), ProgramList().size());
}

// The documentation lists programs by these; a row that leaves them out would
// leave its program out of those lists and of the field number test unseen.
TEST(ProgramList, EveryRowStatesItsTraits) {
    for (const Program& row : Rows()) {
        EXPECT_NE(row.traits.parts, Parts::kUnstated) << row.pName << ": whether it splits under GNU parallel";
        EXPECT_NE(row.traits.pLargestField, nullptr)
            << row.pName << ": a command line with the largest field number, or \"\" for none";
    }
}

std::string ReadSource(const std::string& name, bool fFullPath = false) {
    std::ifstream file(fFullPath ? name : std::string(SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// CI's thread-sanitizer stage leaves out the tests of a program whose row says it
// runs no threads: its code must then reach none of the frame's ways to them,
// and a program that reaches one must say so.
TEST(ProgramList, ThreadsTraitFollowsTheCode) {
    for (const Program& row : Programs()) {
        const std::string name = Lower(row.pName);
        bool fReaches = false;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/" + name)) {
            const std::string file = entry.path().filename().string();
            if (file.size() < 4 || file.substr(file.size() - 4) != ".cpp" || file == "main.cpp" ||
                file.find("_test.cpp") != std::string::npos || file == name + "_fuzz.cpp" ||
                file == name + "_conventions.cpp")
                continue;
            const std::string text = ReadSource(entry.path().string(), true);
            for (const char* pWay : {"ForEachRecord(", "RunInBlocks(", "SharingPlan(", "Workers"})
                fReaches = fReaches || text.find(pWay) != std::string::npos;
        }
        EXPECT_EQ(row.traits.threads == Threads::kShared, fReaches)
            << name << ": its row says "
            << (row.traits.threads == Threads::kShared ? "Threads::kShared" : "Threads::kNone") << ", its code "
            << (fReaches ? "shares work between threads" : "runs on one thread");
    }
}

using Names = std::set<std::string>;

// The programs named, as words, in text[from, to).
Names NamedIn(const std::string& text, size_t from, size_t to) {
    Names names;
    const std::string span = text.substr(from, to - from);
    auto fWordChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
    for (const std::string& name : ProgramList())
        for (size_t at = span.find(name); at != std::string::npos; at = span.find(name, at + 1))
            if ((at == 0 || !fWordChar(span[at - 1])) &&
                (at + name.size() == span.size() || !fWordChar(span[at + name.size()])))
                names.insert(name);
    return names;
}

Names ProgramsWhere(bool (*pWanted)(const Program&)) {
    Names names;
    for (const Program& program : Programs())
        if (pWanted(program)) names.insert(Lower(program.pName));
    return names;
}

std::string Listed(const Names& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : " ") + name;
    return list;
}

// A paragraph of a document that names a set of programs: from the last start
// marker before the end marker (or from the start marker on, to the end marker
// after it), and the programs it must name (all of them, or only some: README.md
// names some and sends the reader to kestoline(7), which lists them all).
struct Listing {
    const char* pFile;  // in the source tree, or "build:" and in the build tree
    const char* pStart;
    const char* pEnd;
    bool fStartBeforeEnd;  // the start is the last one before the end marker
    bool (*pWanted)(const Program&);
    bool fAll = true;
};

bool FirstLetter(const Program& p) { return p.variant == OptionVariant::kFirstLetter; }
bool Splits(const Program& p) { return p.traits.parts == Parts::kSplit; }
bool Whole(const Program& p) { return p.traits.parts == Parts::kWhole; }
bool AtTheEnd(const Program& p) { return p.traits.writes == Writes::kAtTheEnd; }

TEST(Documentation, ListsOfProgramsFollowTheirRows) {
    const Listing listings[] = {
        {"README.md", "**Option values.**", "read only the letter", false, FirstLetter},
        {"README.md", "\n\n", "handle every record", true, Splits, false},
        {"README.md", "**What does not split.**", "\n\n", false, Whole, false},
        {"build:doc/kestoline.7", ".IP", "read only the letter", true, FirstLetter},
        {"build:doc/kestoline.7", ".SS", "handle every record", true, Splits},
        {"build:doc/kestoline.7", "What does not split:", ".SH", false, Whole},
        {"README.md", "A read error ends the input", "\n\n", false, AtTheEnd, false},
        {"build:doc/kestoline.7", "The programs that write their records only once", "In a pipeline", false, AtTheEnd},
        // and the GNU parallel test runs every program that splits
        {"tests/parallel_test.sh", "cases=$(", "\nCASES", false, Splits, false},
    };
    for (const Listing& listing : listings) {
        const std::string file = listing.pFile;
        const std::string text = file.rfind("build:", 0) == 0
                                     ? ReadSource(std::string(BINARY_DIR) + "/" + file.substr(6), true)
                                     : ReadSource(file);
        size_t from, to;
        if (listing.fStartBeforeEnd) {
            to = text.find(listing.pEnd);
            from = to == std::string::npos ? to : text.rfind(listing.pStart, to);
        } else {
            from = text.find(listing.pStart);
            to = from == std::string::npos ? from : text.find(listing.pEnd, from + 1);
        }
        const std::string where = std::string(listing.pFile) + ", the paragraph of \"" +
                                  (listing.fStartBeforeEnd ? listing.pEnd : listing.pStart) + "\"";
        if (from == std::string::npos || to == std::string::npos) {
            ADD_FAILURE() << where << ": not found";
            continue;
        }
        const Names named = NamedIn(text, from, to), wanted = ProgramsWhere(listing.pWanted);
        if (listing.fAll) {
            EXPECT_EQ(Listed(named), Listed(wanted)) << where;
        } else {
            Names extra;
            std::set_difference(named.begin(), named.end(), wanted.begin(), wanted.end(),
                                std::inserter(extra, extra.begin()));
            EXPECT_EQ(Listed(extra), "") << where << " names programs that do not belong there";
        }
    }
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
    const char* pName;
    std::string input;
    Records records;      // what the program must read from it
    bool fViaSparseFile;  // also checked through PATCHROW's file (whose lines are cut at 254)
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

void PrintTo(const Convention& convention, std::ostream* pOs) { *pOs << convention.pName; }

// Writes PATCHROW's file while a case runs, in a folder of the case's own that is
// the current one meanwhile (its command line names the file as it stands).
class SparseFile {
public:
    SparseFile(const Program& program, const std::string& input) {
        if (!program.fReadsFile) return;
        pFolder = std::make_unique<TempFolder>();
        pFolder->Write(kSparseFile, SparseText(input));
        pFolder->Enter();
    }

private:
    std::unique_ptr<TempFolder> pFolder;
};

class Conventions : public ::testing::TestWithParam<std::tuple<Program, Convention>> {};

TEST_P(Conventions, HoldInProcessAndThroughTheExecutable) {
    const Program& program = std::get<0>(GetParam());
    const Convention& convention = std::get<1>(GetParam());
    if (program.fReadsFile && !convention.fViaSparseFile) GTEST_SKIP() << "not expressible in a sparse file";
    const std::string expected = Crlf(program.pExpected(convention.records));
    SparseFile file(program, convention.input);

    RunResult r = RunInProcess(program.pEntry, program.pCommandLine, program.fReadsFile ? "" : convention.input);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = RunExecutable(program.pExecutable, program.pCommandLine, program.fReadsFile ? "" : convention.input);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // --lf first: the same lines, each ended by LF alone.
    const std::string lfCommandLine = std::string("--lf ") + program.pCommandLine;
    r = RunInProcess(program.pEntry, lfCommandLine, program.fReadsFile ? "" : convention.input);
    EXPECT_EQ(r.out, program.pExpected(convention.records)) << lfCommandLine;
    EXPECT_EQ(r.err, "") << lfCommandLine;
    EXPECT_EQ(r.status, 0) << lfCommandLine;
    r = RunExecutable(program.pExecutable, lfCommandLine, program.fReadsFile ? "" : convention.input);
    EXPECT_EQ(r.out, program.pExpected(convention.records)) << lfCommandLine;
    EXPECT_EQ(r.err, "") << lfCommandLine;
    EXPECT_EQ(r.status, 0) << lfCommandLine;
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, Conventions,
                         ::testing::Combine(::testing::ValuesIn(Programs()), ::testing::ValuesIn(kConventions)),
                         [](const ::testing::TestParamInfo<std::tuple<Program, Convention>>& caseInfo) {
                             return std::string(std::get<0>(caseInfo.param).pName) + "_" +
                                    std::get<1>(caseInfo.param).pName;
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
        if (program.fReadsFile) continue;
        const std::string expected = Crlf(program.pExpected(records));
        RunResult r = RunInProcess(program.pEntry, program.pCommandLine, input);
        EXPECT_TRUE(r.out == expected) << program.pName << " in-process";
        EXPECT_EQ(r.err, "") << program.pName;
        EXPECT_EQ(r.status, 0) << program.pName;
        r = RunExecutable(program.pExecutable, program.pCommandLine, input);
        EXPECT_TRUE(r.out == expected) << program.pName << " executable";
        EXPECT_EQ(r.err, "") << program.pName;
        EXPECT_EQ(r.status, 0) << program.pName;
        // Every thread's lines end as the run's.
        r = RunInProcess(program.pEntry, std::string("--lf ") + program.pCommandLine, input);
        EXPECT_EQ(FirstDifference(r.out, program.pExpected(records)), "") << program.pName << " --lf";
        EXPECT_EQ(r.status, 0) << program.pName << " --lf";
    }
}

// A full device takes nothing: the programs stop and say so, whatever the size of the input.
TEST(LargeInput, FullDeviceIsReported) {
    const std::string input = LargeInput();
    for (const Program& program : Programs()) {
        if (program.fReadsFile) continue;
        RunResult r = RunExecutable(program.pExecutable, program.pCommandLine, input, "/dev/full");
        EXPECT_EQ(r.err, "Can't write to standard output.\r\n") << program.pName;
        EXPECT_EQ(r.status, 1) << program.pName;
    }
}

// The help screen as tests/golden/<program>/help.txt holds it, with CR LF.
std::string HelpScreen(const Program& program) {
    std::string name = program.pName;
    for (char& c : name) c = static_cast<char>(c - 'A' + 'a');
    return Crlf(Golden(name + "/help.txt"));
}

// What --version writes: the help screen's title and copyright lines.
std::string Version(const Program& program) {
    std::string help = HelpScreen(program);
    return help.substr(0, help.find("\r\n", help.find("\r\n") + 2) + 2);
}

std::string InvalidOption(const Program& program, const std::string& arg) {
    return Crlf("Invalid option \"" + arg + "\".\nType \"" + program.pName + " /?\" for help.\n");
}

// Failing standard streams, the messages, --help and --version, whatever the input.
class StreamConventions : public ::testing::TestWithParam<Program> {};

const char kWriteError[] = "Can't write to standard output.\r\n";

TEST_P(StreamConventions, FailingOutputStreamIsReported) {
    const Program& program = GetParam();
    SparseFile file(program, "a\nb\n");
    for (const char* pCommandLine : {program.pCommandLine, "/?", "--version"}) {
        RunResult r = RunWithFailingOutput(program.pEntry, pCommandLine, program.fReadsFile ? "" : "a\nb\n");
        EXPECT_EQ(r.err, kWriteError) << pCommandLine;
        EXPECT_EQ(r.status, 1) << pCommandLine;
    }
}

TEST_P(StreamConventions, FullDeviceIsReported) {
    const Program& program = GetParam();
    SparseFile file(program, "a\nb\n");
    for (const char* pCommandLine : {program.pCommandLine, "/?"}) {
        RunResult r = RunExecutable(program.pExecutable, pCommandLine, program.fReadsFile ? "" : "a\nb\n", "/dev/full");
        EXPECT_EQ(r.err, kWriteError) << pCommandLine;
        EXPECT_EQ(r.status, 1) << pCommandLine;
    }
}

TEST_P(StreamConventions, MessagesEndInCrLf) {
    const Program& program = GetParam();
    RunResult r = RunExecutable(program.pExecutable, "/Q", "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, InvalidOption(program, "/Q"));
    EXPECT_EQ(r.status, 1);
}

TEST_P(StreamConventions, HelpIsTheHelpScreen) {
    const Program& program = GetParam();
    // Like /?, --help ends the scan: nothing after it is examined.
    for (const char* pCommandLine : {"/?", "--help", "--help /X", "/F --help", "--help --version"}) {
        RunResult r = RunInProcess(program.pEntry, pCommandLine, "a\n");
        EXPECT_EQ(r.out, HelpScreen(program)) << pCommandLine;
        EXPECT_EQ(r.err, "") << pCommandLine;
        EXPECT_EQ(r.status, 0) << pCommandLine;
    }
    for (const char* pCommandLine : {"/?", "--help"}) {
        RunResult r = RunExecutable(program.pExecutable, pCommandLine, "");
        EXPECT_EQ(r.out, HelpScreen(program)) << pCommandLine;
        EXPECT_EQ(r.err, "") << pCommandLine;
        EXPECT_EQ(r.status, 0) << pCommandLine;
    }
}

TEST_P(StreamConventions, VersionIsTitleAndCopyright) {
    const Program& program = GetParam();
    // The title line starts with the name in capitals; the copyright line follows.
    EXPECT_EQ(Version(program).rfind(std::string(program.pName) + ", ", 0), 0u);
    EXPECT_NE(Version(program).find(std::string(kCopyrightLine) + "\r\n"), std::string::npos);
    for (const char* pCommandLine : {"--version", "--version /X", "--version --help", "/F --version"}) {
        RunResult r = RunInProcess(program.pEntry, pCommandLine, "a\n");
        EXPECT_EQ(r.out, Version(program)) << pCommandLine;
        EXPECT_EQ(r.err, "") << pCommandLine;
        EXPECT_EQ(r.status, 0) << pCommandLine;
    }
    RunResult r = RunExecutable(program.pExecutable, "--version", "");
    EXPECT_EQ(r.out, Version(program));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// With --lf every line the run writes ends in LF alone: its screens, its
// messages, and the message of a failed write.
TEST_P(StreamConventions, LfEndsEveryLineWritten) {
    const Program& program = GetParam();
    const std::string help = Golden(Lower(program.pName) + "/help.txt");
    const std::string version = help.substr(0, help.find('\n', help.find('\n') + 1) + 1);
    const std::string invalid = "Invalid option \"/Q\".\nType \"" + std::string(program.pName) + " /?\" for help.\n";
    const struct {
        const char* pCommandLine;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"--lf /?", help, "", 0},
        {"--lf --help", help, "", 0},
        {"--lf --version", version, "", 0},
        {"--lf /Q", "", invalid, 1},
    };
    for (const auto& c : cases) {
        RunResult r = RunInProcess(program.pEntry, c.pCommandLine, "a\n");
        EXPECT_EQ(r.out, c.out) << c.pCommandLine;
        EXPECT_EQ(r.err, c.err) << c.pCommandLine;
        EXPECT_EQ(r.status, c.status) << c.pCommandLine;
        r = RunExecutable(program.pExecutable, c.pCommandLine, "a\n");
        EXPECT_EQ(r.out, c.out) << c.pCommandLine << " (executable)";
        EXPECT_EQ(r.err, c.err) << c.pCommandLine << " (executable)";
        EXPECT_EQ(r.status, c.status) << c.pCommandLine << " (executable)";
    }
    SparseFile file(program, "a\nb\n");
    const std::string lfCommandLine = std::string("--lf ") + program.pCommandLine;
    RunResult r = RunWithFailingOutput(program.pEntry, lfCommandLine, program.fReadsFile ? "" : "a\nb\n");
    EXPECT_EQ(r.err, "Can't write to standard output.\n");
    EXPECT_EQ(r.status, 1);
    if (program.fReadsFile) return;
    r = RunWithFailingInput(program.pEntry, lfCommandLine, "a\tb\nx");
    EXPECT_EQ(r.err, "Can't read from standard input.\n");
    EXPECT_EQ(r.status, 1);
}

TEST_P(StreamConventions, NearMissesOfLongOptionsAreInvalid) {
    const Program& program = GetParam();
    for (const char* pArg : {"--HELP", "--Version", "--help=1", "---help", "--versio", "--", "/--help", "--LF",
                             "--lf=1", "---lf", "--l"}) {
        RunResult r = RunInProcess(program.pEntry, pArg, "a\n");
        EXPECT_EQ(r.out, "") << pArg;
        EXPECT_EQ(r.err, InvalidOption(program, pArg)) << pArg;
        EXPECT_EQ(r.status, 1) << pArg;
    }
    // An error before the request wins, as it does before /?.
    for (const char* pCommandLine : {"/X --help", "/X --version"}) {
        RunResult r = RunInProcess(program.pEntry, pCommandLine, "a\n");
        EXPECT_EQ(r.out, "") << pCommandLine;
        EXPECT_EQ(r.err, InvalidOption(program, "/X")) << pCommandLine;
        EXPECT_EQ(r.status, 1) << pCommandLine;
    }
}

// The option scan of each variant: a help request ends the scan, an error before
// it wins, and which characters are letters.
struct ScanCase {
    const char* pCommandLine;
    const char* pInvalid;  // the argument reported as invalid, or null: the help screen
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
    const bool fAllLetters = program.variant == OptionVariant::kAllLetters;
    for (const ScanCase& c : fAllLetters
                                 ? std::vector<ScanCase>(std::begin(kAllLettersScan), std::end(kAllLettersScan))
                                 : std::vector<ScanCase>(std::begin(kFirstLetterScan), std::end(kFirstLetterScan))) {
        RunResult r = RunInProcess(program.pEntry, c.pCommandLine, "a\n");
        EXPECT_EQ(r.out, c.pInvalid ? "" : HelpScreen(program)) << c.pCommandLine;
        EXPECT_EQ(r.err, c.pInvalid ? InvalidOption(program, c.pInvalid) : "") << c.pCommandLine;
        EXPECT_EQ(r.status, c.pInvalid ? 1 : 0) << c.pCommandLine;
    }
    if (!fAllLetters) return;
    // A bare - has no letters and does nothing.
    SparseFile file(program, "a\tb\nx\n");
    RunResult r =
        RunInProcess(program.pEntry, std::string("- ") + program.pCommandLine, program.fReadsFile ? "" : "a\tb\nx\n");
    EXPECT_EQ(r.out, Crlf(program.pExpected({"a\tb", "x"})));
    EXPECT_EQ(r.status, 0);
}

std::string Lowered(const char* pName) { return Lower(pName); }

TEST_P(StreamConventions, ItsOwnScreensAndUsageErrors) {
    const Program& program = GetParam();
    // Each as it is, and with --lf first: the same, each line ended by LF alone.
    for (const bool fLf : {false, true}) {
        const auto ended = [fLf](const std::string& text) { return fLf ? text : Crlf(text); };
        for (const UsageCase& c : program.usage) {
            const std::string commandLine = (fLf ? "--lf " : "") + std::string(c.pCommandLine);
            RunResult r = RunInProcess(program.pEntry, commandLine, c.input);
            if (c.pScreen) {
                EXPECT_EQ(r.out, ended(Golden(Lowered(program.pName) + "/" + c.pScreen))) << commandLine;
                EXPECT_EQ(r.err, "") << commandLine;
                EXPECT_EQ(r.status, 0) << commandLine;
                continue;
            }
            std::string err = c.message.empty() ? "" : c.message + "\n";
            if (!c.message.empty() && c.fPointer) err += "Type \"" + std::string(program.pName) + " /?\" for help.\n";
            EXPECT_EQ(r.out, ended(c.out)) << commandLine;
            EXPECT_EQ(r.err, ended(err)) << commandLine;
            EXPECT_EQ(r.status, c.message.empty() ? 0 : 1) << commandLine;
        }
    }
}

TEST(FieldNumbers, TheLargestCostsNoMoreMemoryThanASmallOne) {
    // A field beyond every record is empty, however large its number.
#ifdef KESTO_SANITIZED
    GTEST_SKIP() << "address space limits do not mix with the sanitizers";
#else
    for (const Program& program : Programs()) {
        const Traits& c = program.traits;
        if (!c.pLargestField || !*c.pLargestField) continue;
        Arguments args{"-c", "ulimit -v 200000 && exec \"$0\" \"$@\"", program.pExecutable};
        for (const std::string& arg : SplitCommandLine(c.pLargestField)) args.push_back(arg);
        RunResult r = RunExecutable("/bin/sh", args, "a\tb\n");
        EXPECT_EQ(r.out, c.pLargestFieldOut) << program.pName;
        EXPECT_EQ(r.err, "") << program.pName;
        EXPECT_EQ(r.status, 0) << program.pName;
    }
#endif
}

TEST(LongOptions, AnArgumentTakenAsAValueStaysAValue) {
    // The pattern after a field, the format after a field, and WORDMILL's
    // parameters after /L are taken whatever they start with.
    EXPECT_EQ(RunInProcess(RunRowhound, "1 --help", "--help\nx\n").out, "--help\r\n");
    EXPECT_EQ(RunInProcess(RunCellpress, "1 --version", "x\n").out, "--version\r\n");
    EXPECT_EQ(RunInProcess(RunWordmill, "/L --help --version", "--HELP\n").out, "--version\r\n");
    EXPECT_EQ(RunInProcess(RunRowhound, "1 --lf", "--lf\nx\n").out, "--lf\r\n");
    EXPECT_EQ(RunInProcess(RunCellpress, "--lf 1 --lf", "x\n").out, "--lf\n");
    EXPECT_EQ(RunInProcess(RunWordmill, "/L --lf x", "--lf\n").out, "x\r\n");
}

const char kReadError[] = "Can't read from standard input.\r\n";

// Records of letters whose first fields all differ.
Records ManyRecords(size_t count) {
    Records records;
    for (size_t i = 0; i < count; ++i) {
        std::string word;
        for (size_t n = i;; n /= 26) {
            word += static_cast<char>('a' + n % 26);
            if (n < 26) break;
        }
        records.push_back(word + "\tb");
    }
    return records;
}

std::string Lines(const Records& records) {
    std::string text;
    for (const std::string& r : records) text += r + "\n";
    return text;
}

// Equal texts, or where they part, as a message short enough for a large output.
::testing::AssertionResult SameText(const std::string& got, const std::string& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    const size_t at = static_cast<size_t>(
        std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin());
    return ::testing::AssertionFailure() << got.size() << " bytes, " << expected.size() << " expected; from byte " << at
                                         << ": \"" << got.substr(at, 40) << "\" instead of \""
                                         << expected.substr(at, 40) << "\"";
}

// A failing read ends the input behind its last whole line: a line it cut off is
// no record. A program that writes as it reads has written what the lines before
// it give, a prefix of what the whole input would give; one that needs its whole
// input has written none of its records. The run ends with the message and status 1.
TEST_P(StreamConventions, ReadErrorEndsTheInputBehindItsLastWholeLine) {
    const Program& program = GetParam();
    if (program.fReadsFile) GTEST_SKIP() << "PATCHROW reads its named file";
    const Records many = ManyRecords(40000);  // past the first block: the threads share them
    const struct {
        const char* pWhere;
        Records whole;    // the lines read to their end
        std::string cut;  // the line the error cut off
    } cases[] = {
        {"in a line", {"a\tb"}, "x\ty"},
        {"at a line end", {"a\tb", "c"}, ""},
        {"in the first line", {}, "a\tb"},
        {"in a line of a later block", many, "x\ty"},
        {"at a line end in a later block", many, ""},
    };
    for (const auto& c : cases) {
        const std::string input = Lines(c.whole) + c.cut;
        const std::string expected = Crlf(program.traits.writes == Writes::kAtTheEnd ? "" : program.pExpected(c.whole));
        RunResult r = RunWithFailingInput(program.pEntry, program.pCommandLine, input);
        EXPECT_TRUE(SameText(r.out, expected)) << c.pWhere;
        EXPECT_EQ(r.err, kReadError) << c.pWhere;
        EXPECT_EQ(r.status, 1) << c.pWhere;
        if (c.whole.size() > 2) continue;  // the executable's socket holds a few KB
        r = RunExecutableWithFailingInput(program.pExecutable, program.pCommandLine, input);
        EXPECT_TRUE(SameText(r.out, expected)) << c.pWhere << " (executable)";
        EXPECT_EQ(r.err, kReadError) << c.pWhere << " (executable)";
        EXPECT_EQ(r.status, 1) << c.pWhere << " (executable)";
    }

    // A folder, and a closed descriptor, as standard input of the executable.
    for (const char* pStdinPath : {"/tmp", static_cast<const char*>(nullptr)}) {
        RunResult r = RunExecutableOnStdin(program.pExecutable, program.pCommandLine, pStdinPath);
        EXPECT_EQ(r.out, "") << (pStdinPath ? pStdinPath : "closed");
        EXPECT_EQ(r.err, kReadError) << (pStdinPath ? pStdinPath : "closed");
        EXPECT_EQ(r.status, 1) << (pStdinPath ? pStdinPath : "closed");
    }
}

// A closed standard stream is one whose use fails: reading a closed input and
// writing a closed output are reported with status 1, whatever the size of the
// input; a closed error stream only loses the messages.
TEST_P(StreamConventions, ClosedStreamFailsAsItsUseWould) {
    const Program& program = GetParam();
    const Arguments args = SplitCommandLine(program.pCommandLine);
    for (size_t count : {2, 40000}) {
        const Records records = ManyRecords(count);
        const std::string input = Lines(records);
        const std::string expected = Crlf(program.pExpected(records));
        SparseFile file(program, input);
        const std::string stdinText = program.fReadsFile ? "" : input;

        RunResult r = RunExecutableWithClosedStream(program.pExecutable, args, stdinText, 0);
        EXPECT_TRUE(SameText(r.out, program.fReadsFile ? expected : "")) << "stdin closed, " << count;
        EXPECT_EQ(r.err, program.fReadsFile ? "" : kReadError) << "stdin closed, " << count;
        EXPECT_EQ(r.status, program.fReadsFile ? 0 : 1) << "stdin closed, " << count;

        r = RunExecutableWithClosedStream(program.pExecutable, args, stdinText, 1);
        EXPECT_EQ(r.err, kWriteError) << "stdout closed, " << count;
        EXPECT_EQ(r.status, 1) << "stdout closed, " << count;

        r = RunExecutableWithClosedStream(program.pExecutable, args, stdinText, 2);
        EXPECT_TRUE(SameText(r.out, expected)) << "stderr closed, " << count;
        EXPECT_EQ(r.status, 0) << "stderr closed, " << count;
    }
}

// Threads never fail a run that one thread can finish: under an address-space
// limit that one thread fits, a large input from a file gives the bytes of a
// run without the limit, whether there is room for helpers or not.
TEST_P(StreamConventions, MemoryLimitThatOneThreadFitsGivesTheWholeOutput) {
#ifdef KESTO_SANITIZED
    GTEST_SKIP() << "address space limits do not mix with the sanitizers";
#else
    const Program& program = GetParam();
    if (program.fReadsFile) GTEST_SKIP() << "PATCHROW runs on one thread";
    const Records records = ManyRecords(150000);
    const std::string input = Lines(records);
    const std::string expected = Crlf(program.pExpected(records));
    for (const char* pLimit : {"10000", "12000", "14000", "16000", "20000"}) {
        Arguments args{"-c", std::string("ulimit -v ") + pLimit + " && exec \"$0\" \"$@\"", program.pExecutable};
        for (const std::string& arg : SplitCommandLine(program.pCommandLine)) args.push_back(arg);
        RunResult r = RunExecutable("/bin/sh", args, input);
        EXPECT_TRUE(SameText(r.out, expected)) << "ulimit -v " << pLimit;
        EXPECT_EQ(r.err, "") << "ulimit -v " << pLimit;
        EXPECT_EQ(r.status, 0) << "ulimit -v " << pLimit;
    }
#endif
}

// Files a program opens never take the number of a closed standard stream:
// RANKFILE's temporary files, GRIDLEAF's pages and template, WORDMILL's table.
TEST(ClosedStreams, NoFileTakesTheirPlace) {
#ifdef KESTO_SANITIZED
    GTEST_SKIP() << "the sanitizers open files of their own before the program starts";
#endif
    const TempFolder folder;
    const std::string& dir = folder.Path();
    folder.Write("t.htm", "<P>%PAGE%\n%TABLE%\n<P>end\n");
    folder.Write("table", "x\ty\n");
    const auto executable = [](const char* pName) {
        for (const Program& program : Programs())
            if (std::string(program.pName) == pName) return std::string(program.pExecutable);
        return std::string();
    };
    // The pages a run left in dir, by name, and removes them.
    const auto takePages = [&dir] {
        std::vector<std::string> pages;
        for (const char* pName : {"pg.htm", "pg2.htm", "pg3.htm"}) {
            std::ifstream page(dir + "/" + pName, std::ios::binary);
            pages.push_back(pName + (": " + std::string(std::istreambuf_iterator<char>(page), {})));
            std::remove((dir + "/" + pName).c_str());
        }
        return pages;
    };

    const std::vector<std::string> noPages = takePages();

    struct Case {
        const char* pProgram;
        Arguments args;
        std::string input;
    };
#ifdef KESTO_SANITIZED
    const bool fSpill = false;  // an address space limit leaves the sanitizers no room
#else
    const bool fSpill = true;
#endif
    std::vector<Case> cases = {
        {"GRIDLEAF", {"/R2", "/O" + dir + "/pg", "/T" + dir + "/t.htm"}, Lines(ManyRecords(5))},
        {"WORDMILL", {"1", "/T", dir + "/table"}, "x\tb\nz\n"},
    };
    // Under this limit the sort holds a megabyte of records and spills the rest.
    if (fSpill)
        cases.push_back({"RANKFILE",
                         {"-c", "ulimit -v 20000 && exec \"$0\" \"$@\"", executable("RANKFILE"), "1"},
                         Lines(ManyRecords(250000))});
    for (const Case& c : cases) {
        const bool fShell = std::string(c.pProgram) == "RANKFILE";
        const std::string exe = fShell ? "/bin/sh" : executable(c.pProgram);
        const RunResult whole = RunExecutable(exe, c.args, c.input);
        ASSERT_EQ(whole.status, 0) << c.pProgram << whole.err;
        const std::vector<std::string> pages = takePages();

        RunResult r = RunExecutableWithClosedStream(exe, c.args, c.input, 0);
        EXPECT_EQ(r.out, "") << c.pProgram << ", stdin closed";
        EXPECT_EQ(r.err, kReadError) << c.pProgram << ", stdin closed";
        EXPECT_EQ(r.status, 1) << c.pProgram << ", stdin closed";
        EXPECT_EQ(takePages(), noPages) << c.pProgram << ", stdin closed";

        // GRIDLEAF writes nothing to standard output with /O.
        const bool fWrites = !whole.out.empty();
        r = RunExecutableWithClosedStream(exe, c.args, c.input, 1);
        EXPECT_EQ(r.err, fWrites ? kWriteError : "") << c.pProgram << ", stdout closed";
        EXPECT_EQ(r.status, fWrites ? 1 : 0) << c.pProgram << ", stdout closed";
        EXPECT_EQ(takePages(), pages) << c.pProgram << ", stdout closed";

        r = RunExecutableWithClosedStream(exe, c.args, c.input, 2);
        EXPECT_TRUE(SameText(r.out, whole.out)) << c.pProgram << ", stderr closed";
        EXPECT_EQ(r.status, 0) << c.pProgram << ", stderr closed";
        EXPECT_EQ(takePages(), pages) << c.pProgram << ", stderr closed";
    }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, StreamConventions, ::testing::ValuesIn(Programs()),
                         [](const ::testing::TestParamInfo<Program>& caseInfo) {
                             return std::string(caseInfo.param.pName);
                         });

}  // namespace
