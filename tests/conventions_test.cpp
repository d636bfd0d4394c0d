// The conventions every program shares, tested once over all eight: text-mode
// input (CR dropped, Ctrl-Z ends it, a NUL ends the record), the last line
// without a line end, lines past 10000 characters in pieces, CR LF on output and
// a failing standard output. Each convention is one row of kConventions; each
// program one row of kPrograms, with a minimal argument set and a model of what
// it writes for the records it reads. Every case runs in-process and through
// the executable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cellpress.h"
#include "coldeal.h"
#include "gridleaf.h"
#include "patchrow.h"
#include "rankfile.h"
#include "rowhound.h"
#include "splayrow.h"
#include "testing.h"
#include "wordmill.h"

namespace {

using namespace std::string_literals;
using Records = std::vector<std::string>;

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

// What each program writes (LF line ends) for the records it reads, with its
// minimal arguments. The records of the conventions hold letters and TABs only.
std::string Swapped(const Records& records) {  // COLDEAL 2 1
    std::string out;
    for (const std::string& r : records) {
        std::vector<std::string> f = Fields(r);
        out += (f.size() > 1 ? f[1] : "") + "\t" + f[0] + "\n";
    }
    return out;
}

std::string Unchanged(const Records& records) {  // ROWHOUND /P 1 *
    std::string out;
    for (const std::string& r : records) out += r + "\n";
    return out;
}

std::string Sorted(const Records& records) {  // RANKFILE 1
    Records sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return Folded(Fields(a)[0]) < Folded(Fields(b)[0]);
    });
    return Unchanged(sorted);
}

std::string Expanded(const Records& records) {  // SPLAYROW 1: no commas here, so an empty list drops the record
    std::string out;
    for (const std::string& r : records)
        if (!Fields(r)[0].empty()) out += r + "\n";
    return out;
}

std::string Formatted(const Records& records) {  // CELLPRESS 1 <%s>: an empty field stays as it is
    std::string out;
    for (const std::string& r : records) {
        std::vector<std::string> f = Fields(r);
        if (!f[0].empty()) f[0] = "<" + f[0] + ">";
        out += Join(f) + "\n";
    }
    return out;
}

std::string Translated(const Records& records) {  // WORDMILL 1 /L x y
    std::string out;
    for (const std::string& r : records) {
        std::vector<std::string> f = Fields(r);
        if (Folded(f[0]) == "X") f[0] = "y";
        out += Join(f) + "\n";
    }
    return out;
}

std::string TableRows(const Records& records) {  // GRIDLEAF /D
    std::string out;
    for (const std::string& r : records) {
        out += "\n<TR>\n";
        for (const std::string& f : Fields(r)) out += "<TD>" + (f.empty() ? "&nbsp;" : f) + "</TD>\n";
        out += "</TR>\n";
    }
    return out;
}

std::string Values(const Records& records) {  // PATCHROW file A: each record is one value of A
    std::string out;
    for (const std::string& r : records) out += r.substr(std::min(r.find_first_not_of(" \t"), r.size())) + "\n";
    return out;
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

struct Program {
    const char* name;
    ProgramEntry entry;
    const char* executable;
    const char* commandLine;
    std::string (*expected)(const Records&);
    bool readsFile;  // PATCHROW: the input goes to kSparseFile
};

const Program kPrograms[] = {
    {"COLDEAL", RunColdeal, COLDEAL_EXE, "2 1", Swapped, false},
    {"ROWHOUND", RunRowhound, ROWHOUND_EXE, "/P 1 *", Unchanged, false},
    {"RANKFILE", RunRankfile, RANKFILE_EXE, "1", Sorted, false},
    {"SPLAYROW", RunSplayrow, SPLAYROW_EXE, "1", Expanded, false},
    {"CELLPRESS", RunCellpress, CELLPRESS_EXE, "1 <%s>", Formatted, false},
    {"WORDMILL", RunWordmill, WORDMILL_EXE, "1 /L x y", Translated, false},
    {"GRIDLEAF", RunGridleaf, GRIDLEAF_EXE, "/D", TableRows, false},
    {"PATCHROW", RunPatchrow, PATCHROW_EXE, "conventions_sparse.txt A", Values, true},
};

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

void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }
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
                         ::testing::Combine(::testing::ValuesIn(kPrograms), ::testing::ValuesIn(kConventions)),
                         [](const ::testing::TestParamInfo<std::tuple<Program, Convention>>& caseInfo) {
                             return std::string(std::get<0>(caseInfo.param).name) + "_" +
                                    std::get<1>(caseInfo.param).name;
                         });

// Conventions of standard output and error, whatever the input.
class OutputConventions : public ::testing::TestWithParam<Program> {};

const char kWriteError[] = "Can't write to standard output.\r\n";

TEST_P(OutputConventions, FailingOutputStreamIsReported) {
    const Program& program = GetParam();
    SparseFile file(program, "a\nb\n");
    RunResult r = RunWithFailingOutput(program.entry, program.commandLine, program.readsFile ? "" : "a\nb\n");
    EXPECT_EQ(r.err, kWriteError);
    EXPECT_EQ(r.status, 1);
}

TEST_P(OutputConventions, FullDeviceIsReported) {
    const Program& program = GetParam();
    SparseFile file(program, "a\nb\n");
    RunResult r =
        RunExecutable(program.executable, program.commandLine, program.readsFile ? "" : "a\nb\n", "/dev/full");
    EXPECT_EQ(r.err, kWriteError);
    EXPECT_EQ(r.status, 1);
}

TEST_P(OutputConventions, MessagesEndInCrLf) {
    const Program& program = GetParam();
    RunResult r = RunExecutable(program.executable, "/Q", "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Crlf(std::string("Invalid option \"/Q\".\nType \"") + program.name + " /?\" for help.\n"));
    EXPECT_EQ(r.status, 1);
}

// Read errors on standard input and --help/--version are rows of their own here
// once they hold for all eight.

INSTANTIATE_TEST_SUITE_P(AllPrograms, OutputConventions, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

}  // namespace
