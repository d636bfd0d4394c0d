// A program's row of the conventions every program keeps (conventions_test.cpp):
// each program states its row in <program>/<program>_conventions.cpp with
// KESTO_CONVENTIONS_ROW.
#pragma once

#include <string>
#include <vector>

#include "toolframe.h"

using Records = std::vector<std::string>;

// A command line the program answers before it reads a record: with a screen,
// a usage error, or nothing at all.
struct UsageCase {
    const char* pCommandLine;
    const char* pScreen;        // the golden file written (<program>/golden/...), status 0
    std::string message = "";   // else the message written (status 1), or none (status 0)
    bool fPointer = true;       // the message is followed by "Type "NAME /?" for help."
    std::string input = "a\n";  // standard input
    std::string out = "";       // standard output before the message (LF line ends)
};

// Whether a program handles every record on its own and writes in record order,
// so that the parts of a file run through it under GNU parallel join to the
// bytes of one run; a sort or a program with state across records runs whole.
enum class Parts { kUnstated, kSplit, kWhole };
enum class Writes { kAsItReads, kAtTheEnd };
enum class Threads { kShared, kNone };

// What the documentation lists programs by: README.md and kestoline(7) are
// checked against the rows (Documentation tests).
struct Traits {
    Parts parts = Parts::kUnstated;
    // A command line with the largest field number, and what it writes for the
    // record "a<TAB>b" (CR LF); "" for a program that takes no field number there.
    const char* pLargestField = nullptr;
    const char* pLargestFieldOut = "";
    // Whether it writes its records as it reads them, or only once its input
    // has ended (none when the input could not be read to its end).
    Writes writes = Writes::kAsItReads;
    // Whether it shares its work between threads (the thread sanitizer's CI
    // stage runs the tests of those that do).
    Threads threads = Threads::kShared;
};

struct Program {
    const char* pName;  // in capitals, as its messages write it
    ProgramEntry pEntry;
    const char* pExecutable;
    // A minimal argument set, and a model of what the program writes (LF line
    // ends) for the records it reads with it. The records of the conventions hold
    // letters and TABs only.
    const char* pCommandLine;
    std::string (*pExpected)(const Records&);
    bool fReadsFile;  // PATCHROW: the input goes to a named file
    OptionVariant variant;
    // Its own screens and usage errors; what every program of its option variant
    // does is tested for all of them.
    std::vector<UsageCase> usage;
    Traits traits = {};
};

// The fields of a record, the record of fields, and a text with a-z folded to A-Z.
std::vector<std::string> Fields(const std::string& record);
std::string Join(const std::vector<std::string>& fields);
std::string Folded(std::string text);

// Every program's row, in the order of programs.txt.
const std::vector<Program>& Programs();
bool AddProgram(const Program& program);

#define KESTO_CONVENTIONS_ROW(...)                           \
    namespace {                                              \
    const bool kRowAdded = AddProgram(Program{__VA_ARGS__}); \
    }
