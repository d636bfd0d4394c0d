// A program's row of the conventions every program keeps (conventions_test.cpp):
// each program states its row in <program>/<program>_conventions.cpp with
// KESTO_CONVENTIONS_ROW.
#pragma once

#include <string>
#include <vector>

#include "toolframe.h"

using Records = std::vector<std::string>;

struct Program {
    const char* name;  // in capitals, as its messages write it
    ProgramEntry entry;
    const char* executable;
    // A minimal argument set, and a model of what the program writes (LF line
    // ends) for the records it reads with it. The records of the conventions hold
    // letters and TABs only.
    const char* commandLine;
    std::string (*expected)(const Records&);
    bool readsFile;  // PATCHROW: the input goes to a named file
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
