// The harness of the programs' tables of output cases (googletest only: the
// fuzz targets do not include it). A table is a parameterised test:
//     class Expanding : public ::testing::TestWithParam<Case> {};
//     TEST_P(Expanding, WritesOneRecordPerItem) {
//         ExpectWrites(RunInProcess(RunSplayrow, GetParam().pCommandLine, GetParam().pInput), GetParam().pOutput);
//     }
//     INSTANTIATE_TEST_SUITE_P(Splayrow, Expanding, ::testing::ValuesIn(kCases), CaseName<Case>);
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testing.h"

// A run's exact bytes: standard output and error (LF there standing for CR LF)
// and status. label names the case in a failure.
inline void ExpectRun(const RunResult& r, const std::string& out, const std::string& err, int status,
                      const std::string& label = "") {
    EXPECT_EQ(r.out, Crlf(out)) << label;
    EXPECT_EQ(r.err, Crlf(err)) << label;
    EXPECT_EQ(r.status, status) << label;
}

// A run that went through: output exactly, nothing on standard error, status 0.
inline void ExpectWrites(const RunResult& r, const std::string& output, const std::string& label = "") {
    ExpectRun(r, output, "", 0, label);
}

// A case of a table of whole runs: the command line and standard input, and
// the run's exact standard output and error (LF there standing for CR LF) and
// status.
struct RunCase {
    const char* pName;
    std::string commandLine;
    std::string input;
    std::string out;
    std::string err;
    int status;
};

// Runs each case of cases in process with pEntry and compares every byte.
template <class Cases>
void ExpectRunCases(ProgramEntry pEntry, const Cases& cases) {
    for (const RunCase& c : cases)
        ExpectRun(RunInProcess(pEntry, c.commandLine, c.input), c.out, c.err, c.status, c.pName);
}

// The test name of a case: its pName.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& caseInfo) {
    return caseInfo.param.pName;
}

// A text as a failure shows it: quoted, TAB, CR, LF and other unprintable bytes
// escaped. For the PrintTo of a table's case, which googletest calls to show it.
inline std::string Shown(const std::string& text) { return ::testing::PrintToString(text); }

// A test name made of a case's text: its letters and digits, every run of other
// characters one _, behind the case's index (which keeps names apart).
inline std::string CaseNameOf(size_t index, const std::string& text) {
    std::string name = std::to_string(index);
    for (const char c : text) {
        const bool fWord = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (fWord)
            name += c;
        else if (name.back() != '_')
            name += '_';
    }
    while (name.back() == '_') name.pop_back();
    return name;
}
