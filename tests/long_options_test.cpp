// --help and --version, the same in all eight programs, in-process and through
// the executables.
#include <gtest/gtest.h>

#include <string>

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

// There is one row per program: name appears in messages, entry runs it in-process, executable
// runs it as a process, and title is the first line of its version text.
struct Program {
    const char* name;
    ProgramEntry entry;
    const char* executable;
    const char* title;
};

const Program kPrograms[] = {
    {"COLDEAL", RunColdeal, COLDEAL_EXE, "COLDEAL, Tab Delimited File Field Swapper, Version 1.00"},
    {"ROWHOUND", RunRowhound, ROWHOUND_EXE, "ROWHOUND, Tab Delimited File Find, Version 1.03"},
    {"RANKFILE", RunRankfile, RANKFILE_EXE, "RANKFILE, Tab Delimited File Sort, Version 1.02"},
    {"SPLAYROW", RunSplayrow, SPLAYROW_EXE, "SPLAYROW, Tab Delimited File Expand, Version 1.01"},
    {"CELLPRESS", RunCellpress, CELLPRESS_EXE, "CELLPRESS, Tab Delimited Formatter, Version 1.01"},
    {"WORDMILL", RunWordmill, WORDMILL_EXE, "WORDMILL, Tab Delimited File Translate, Version 1.05"},
    {"GRIDLEAF", RunGridleaf, GRIDLEAF_EXE, "GRIDLEAF, Tab Delimited File to HTML Table Converter, Version 1.04"},
    {"PATCHROW", RunPatchrow, PATCHROW_EXE,
     "PATCHROW, Sparse Database to Tab Delimited Text File Converter, Version 1.02"},
};

std::string Version(const Program& program) { return Crlf(std::string(program.title) + "\n" + kCopyrightLine + "\n"); }

// For example, for "--" with COLDEAL the first line is Invalid option "--". and the second is Type
// "COLDEAL /?" for help., both through Crlf.
std::string InvalidOption(const Program& program, const std::string& arg) {
    return Crlf("Invalid option \"" + arg + "\".\nType \"" + program.name + " /?\" for help.\n");
}

TEST(LongOptions, HelpIsTheHelpScreen) {
    for (const Program& program : kPrograms) {
        RunResult help = RunInProcess(program.entry, "/?", "a\n");
        // The /? run is the reference, so a failure there stops this program's checks.
        ASSERT_EQ(help.status, 0) << program.name;
        // Like /?, it ends the scan: nothing after it is examined.
        for (const char* commandLine : {"--help", "--help /X", "/F --help", "--help --version"}) {
            RunResult r = RunInProcess(program.entry, commandLine, "a\n");
            EXPECT_EQ(r.out, help.out) << program.name << " " << commandLine;
            EXPECT_EQ(r.err, "") << program.name << " " << commandLine;
            EXPECT_EQ(r.status, 0) << program.name << " " << commandLine;
        }
    }
}

TEST(LongOptions, VersionIsTitleAndCopyright) {
    for (const Program& program : kPrograms) {
        RunResult help = RunInProcess(program.entry, "/?", "");
        ASSERT_EQ(help.out.compare(0, Version(program).size(), Version(program)), 0) << program.name;
        // Whichever of --help and --version comes first wins: "--version --help" gives the version
        // text, while "--help --version" above gives the help screen.
        for (const char* commandLine : {"--version", "--version /X", "--version --help", "/F --version"}) {
            RunResult r = RunInProcess(program.entry, commandLine, "a\n");
            EXPECT_EQ(r.out, Version(program)) << program.name << " " << commandLine;
            EXPECT_EQ(r.err, "") << program.name << " " << commandLine;
            EXPECT_EQ(r.status, 0) << program.name << " " << commandLine;
        }
    }
}

TEST(LongOptions, NearMissesAreInvalidOptions) {
    for (const Program& program : kPrograms) {
        // Only the exact lowercase words are requests. Changed case, a suffix, an extra or missing
        // dash, a bare -- and a slash prefix are each rejected by name with status 1.
        for (const char* arg : {"--HELP", "--Version", "--help=1", "---help", "--versio", "--", "/--help"}) {
            RunResult r = RunInProcess(program.entry, arg, "a\n");
            EXPECT_EQ(r.out, "") << program.name << " " << arg;
            EXPECT_EQ(r.err, InvalidOption(program, arg)) << program.name << " " << arg;
            EXPECT_EQ(r.status, 1) << program.name << " " << arg;
        }
        // An error before the request wins, as it does before /?.
        for (const char* commandLine : {"/X --help", "/X --version"}) {
            RunResult r = RunInProcess(program.entry, commandLine, "a\n");
            EXPECT_EQ(r.out, "") << program.name << " " << commandLine;
            EXPECT_EQ(r.err, InvalidOption(program, "/X")) << program.name << " " << commandLine;
            EXPECT_EQ(r.status, 1) << program.name << " " << commandLine;
        }
    }
}

TEST(LongOptions, AnArgumentTakenAsAValueStaysAValue) {
    // The pattern after a field, the format after a field, and WORDMILL's
    // parameters after /L are taken whatever they start with.
    EXPECT_EQ(RunInProcess(RunRowhound, "1 --help", "--help\nx\n").out, "--help\r\n");
    EXPECT_EQ(RunInProcess(RunCellpress, "1 --version", "x\n").out, "--version\r\n");
    // WORDMILL translates --help to --version, and the input --HELP is replaced, so the match
    // ignores case.
    EXPECT_EQ(RunInProcess(RunWordmill, "/L --help --version", "--HELP\n").out, "--version\r\n");
}

// The real executables, given empty standard input, must write these exact bytes.
TEST(LongOptionsExecutable, ExactBytes) {
    for (const Program& program : kPrograms) {
        RunResult r = RunExecutable(program.executable, "--version", "");
        EXPECT_EQ(r.out, Version(program)) << program.name;
        EXPECT_EQ(r.err, "") << program.name;
        EXPECT_EQ(r.status, 0) << program.name;

        RunResult help = RunExecutable(program.executable, "/?", "");
        r = RunExecutable(program.executable, "--help", "");
        EXPECT_EQ(r.out, help.out) << program.name;
        EXPECT_EQ(r.err, "") << program.name;
        EXPECT_EQ(r.status, 0) << program.name;
    }
}

}  // namespace
