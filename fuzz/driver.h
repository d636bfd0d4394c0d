// Shared by the fuzz targets: the first input byte picks one of the program's
// argument sets (or, at 0xFF, takes the next line as a whole command line); the
// rest is standard input. "@IN@" in an argument stands for a file holding that
// rest, "@OUT@" for a folder the run may write files to.
//
// Each input runs twice: once on one thread reading a string with the programs'
// own thresholds, once as a variant makes it run (by default on 2 or 3 threads in
// small blocks with small thresholds, from a source that hands out small chunks). Both must write the same bytes, files
// included, and end with the same status; a difference aborts.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cmdline.h"
#include "scanforms.h"
#include "toolframe.h"

// A folder of this process's own, removed when the process ends.
inline const std::string& FuzzFolder() {
    struct Folder {
        std::string path;
        Folder() {
            const char* pTmp = getenv("TMPDIR");
            std::string pattern = std::string(pTmp && *pTmp ? pTmp : "/tmp") + "/kesto_fuzz.XXXXXX";
            if (!mkdtemp(pattern.data())) {
                perror("mkdtemp");
                abort();
            }
            path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

inline std::string FuzzFile(const char* pTag, const std::string& content) {
    std::string path = FuzzFolder() + "/" + pTag;
    std::ofstream file(path, std::ios::binary);
    file << content;
    return path;
}

// Seeds the variant of a run: the same input always runs the same way.
inline uint64_t FuzzSeed(const uint8_t* pData, size_t size) {
    uint64_t hash = 14695981039346656037u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ pData[i]) * 1099511628211u;
    return hash;
}

// Hands its text out in chunks of 1 to most bytes, as a pipe does.
class FuzzChunkedSource : public std::streambuf {
public:
    FuzzChunkedSource(const std::string& s, size_t most, uint64_t seed) : text(s), largest(most), state(seed | 1) {}

protected:
    std::streamsize xsgetn(char* pTo, std::streamsize n) override {
        if (gptr() < egptr()) {
            const auto take = std::min<std::streamsize>(n, egptr() - gptr());
            std::memcpy(pTo, gptr(), static_cast<size_t>(take));
            gbump(static_cast<int>(take));
            return take;
        }
        const size_t take = std::min({static_cast<size_t>(n), Next(), text.size() - at});
        std::memcpy(pTo, text.data() + at, take);
        at += take;
        return static_cast<std::streamsize>(take);
    }
    int_type underflow() override {
        if (at == text.size()) return traits_type::eof();
        char* pAt = text.data() + at;
        at += std::min(Next(), text.size() - at);
        setg(pAt, pAt, text.data() + at);
        return traits_type::to_int_type(*pAt);
    }

private:
    size_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return 1 + static_cast<size_t>(state % largest);
    }
    std::string text;
    size_t at = 0;
    size_t largest;
    uint64_t state;
};

// A second way to run a program: what it writes must not change.
using FuzzVariant = int (*)(ProgramEntry pEntry, const Arguments& args, std::istream& in, std::ostream& out,
                            std::ostream& err, uint64_t seed);

// The rare paths: 2 or 3 threads, blocks from a line each to a few thousand
// bytes, a writer from its least room to a few thousand bytes, a little memory
// and small frames.
inline int FuzzInBlocks(ProgramEntry pEntry, const Arguments& args, std::istream& in, std::ostream& out,
                        std::ostream& err, uint64_t seed) {
    TestPlan plan;
    plan.threads = 2 + seed % 2;
    plan.blockSize = 1 + (seed >> 8) % ((seed >> 4) % 2 ? 4000 : 200);
    plan.writerRoom = 1 + (seed >> 20) % 3000;
    plan.memory = 1 + (seed >> 24) % 200000;
    plan.frameBody = 1 + (seed >> 40) % 3000;
    static const std::vector<ScanForm> forms = RunnableScanForms();
    plan.pScan = &forms[(seed >> 48) % forms.size()];
    GivePlan(in, &plan);
    return pEntry(args, in, out, err);
}

struct FuzzOptions {
    FuzzVariant pVariant = FuzzInBlocks;
    size_t mostCopies = 1;  // standard input is the rest given 1 to mostCopies times
};

struct FuzzOutcome {
    std::string out, err, files;
    int status = 0;
};

// The files the run wrote to the @OUT@ folder, names and bytes; the folder is emptied.
inline std::string FuzzTakeFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    std::string files;
    for (const std::string& name : names) {
        std::ifstream file(name, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        files += name.substr(folder.size()) + ":\n" + bytes.str() + "\n";
        std::filesystem::remove(name);
    }
    return files;
}

inline void FuzzCompare(const char* pWhat, const std::string& one, const std::string& other,
                        const std::string& commandLine, uint64_t seed) {
    if (one == other) return;
    size_t at = 0;
    while (at < one.size() && at < other.size() && one[at] == other[at]) ++at;
    fprintf(stderr, "%s differs at byte %zu (%zu bytes against %zu), command line [%s], seed %llu\n", pWhat, at,
            one.size(), other.size(), commandLine.c_str(), static_cast<unsigned long long>(seed));
    const size_t from = at < 40 ? 0 : at - 40;
    fprintf(stderr, "one thread: [%s]\nvariant:    [%s]\n", one.substr(from, 80).c_str(),
            other.substr(from, 80).c_str());
    abort();
}

inline int FuzzProgram(ProgramEntry pEntry, const std::vector<std::string>& argumentSets, const uint8_t* pData,
                       size_t size, const FuzzOptions& options = FuzzOptions()) {
    if (size == 0 || argumentSets.empty()) return 0;
    const uint64_t seed = FuzzSeed(pData, size);
    std::string rest(reinterpret_cast<const char*>(pData) + 1, size - 1);
    std::string commandLine;
    if (pData[0] == 0xFF) {
        size_t lf = rest.find('\n');
        commandLine = rest.substr(0, lf);
        rest = lf == std::string::npos ? "" : rest.substr(lf + 1);
    } else {
        commandLine = argumentSets[pData[0] % argumentSets.size()];
    }
    const std::string outFolder = FuzzFolder() + "/out";
    std::filesystem::create_directories(outFolder);
    Arguments args = SplitCommandLine(commandLine);
    bool fFileInput = false;
    for (std::string& a : args) {
        size_t at = a.find("@IN@");
        if (at != std::string::npos) {
            a.replace(at, 4, FuzzFile("in", rest));
            fFileInput = true;
        }
        at = a.find("@OUT@");
        if (at != std::string::npos) a.replace(at, 5, outFolder + "/");
    }
    std::string input;
    if (!fFileInput)
        for (size_t copies = 1 + (seed >> 32) % options.mostCopies; copies > 0; --copies) input += rest;

    FuzzOutcome alone, varied;
    {
        std::istringstream in(input);
        std::ostringstream out, err;
        TestPlan plan;
        plan.threads = 1;
        GivePlan(in, &plan);
        alone.status = pEntry(args, in, out, err);
        alone.out = out.str();
        alone.err = err.str();
        alone.files = FuzzTakeFiles(outFolder);
    }
    {
        FuzzChunkedSource source(input, 1 + (seed >> 16) % 9000, seed);
        std::istream in(&source);
        std::ostringstream out, err;
        varied.status = options.pVariant(pEntry, args, in, out, err, seed);
        varied.out = out.str();
        varied.err = err.str();
        varied.files = FuzzTakeFiles(outFolder);
    }
    FuzzCompare("standard output", alone.out, varied.out, commandLine, seed);
    FuzzCompare("error output", alone.err, varied.err, commandLine, seed);
    FuzzCompare("files", alone.files, varied.files, commandLine, seed);
    FuzzCompare("status", std::to_string(alone.status), std::to_string(varied.status), commandLine, seed);
    return 0;
}
