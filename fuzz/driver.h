// Shared by the fuzz targets: the first input byte picks one of the program's
// argument sets (or, at 0xFF, takes the next line as a whole command line); the
// rest is standard input. "@IN@" in an argument stands for a file holding that rest.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline.h"
#include "toolframe.h"

inline std::string FuzzFile(const char* pTag, const std::string& content) {
    std::string path = "/tmp/kesto_fuzz_" + std::to_string(getpid()) + "_" + pTag;
    std::ofstream file(path, std::ios::binary);
    file << content;
    return path;
}

inline int FuzzProgram(ProgramEntry pEntry, const std::vector<std::string>& argumentSets, const uint8_t* pData,
                       size_t size) {
    if (size == 0 || argumentSets.empty()) return 0;
    std::string rest(reinterpret_cast<const char*>(pData) + 1, size - 1);
    std::string commandLine;
    if (pData[0] == 0xFF) {
        size_t lf = rest.find('\n');
        commandLine = rest.substr(0, lf);
        rest = lf == std::string::npos ? "" : rest.substr(lf + 1);
    } else {
        commandLine = argumentSets[pData[0] % argumentSets.size()];
    }
    Arguments args = SplitCommandLine(commandLine);
    bool fFileInput = false;
    for (std::string& a : args) {
        size_t at = a.find("@IN@");
        if (at != std::string::npos) {
            a.replace(at, 4, FuzzFile("in", rest));
            fFileInput = true;
        }
    }
    std::istringstream in(fFileInput ? std::string() : rest);
    std::ostringstream out, err;
    pEntry(args, in, out, err);
    return 0;
}
