// Shared by the fuzz targets: the first input byte picks one of the program's
// argument sets (or, at 0xFF, takes the next line as a whole command line); the
// rest is standard input. A first byte 0xFE puts faults in front of that: two
// bytes each (little-endian, 0xFFFF for none) give the offset at which reading
// standard input fails and the number of bytes standard output takes before its
// writes fail (FuzzFaults). "@IN@" in an argument stands for a file holding that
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
#include <ios>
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

// Standard input that gives the first readAt bytes of its text in chunks, then
// fails as a failed read does.
class FuzzFailingSource : public std::streambuf {
public:
    FuzzFailingSource(const std::string& text, size_t readAt, uint64_t seed)
        : given(text.substr(0, readAt)), state(seed | 1) {}
    // Whether the program read as far as the failure.
    bool Hit() const { return fHit; }

protected:
    // A read gives what the chunk holds, or fails once nothing is left.
    std::streamsize xsgetn(char* pTo, std::streamsize n) override {
        if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof())) return 0;
        const auto take = std::min<std::streamsize>(n, egptr() - gptr());
        std::memcpy(pTo, gptr(), static_cast<size_t>(take));
        gbump(static_cast<int>(take));
        return take;
    }
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (at == given.size()) {
            fHit = true;
            throw std::ios_base::failure("read");
        }
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        char* pAt = given.data() + at;
        at += std::min<size_t>(1 + state % 3000, given.size() - at);
        setg(pAt, pAt, given.data() + at);
        return traits_type::to_int_type(*pAt);
    }

private:
    std::string given;
    size_t at = 0;
    uint64_t state;
    bool fHit = false;
};

// Standard output that takes room bytes, then fails every write.
class FuzzFailingSink : public std::streambuf {
public:
    explicit FuzzFailingSink(size_t room) : left(room) {}
    const std::string& Taken() const { return taken; }
    bool Hit() const { return fHit; }

protected:
    std::streamsize xsputn(const char* pS, std::streamsize n) override {
        const size_t take = std::min(left, static_cast<size_t>(n));
        taken.append(pS, take);
        left -= take;
        if (take < static_cast<size_t>(n)) fHit = true;
        return static_cast<std::streamsize>(take);
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    size_t left;
    std::string taken;
    bool fHit = false;
};

// Where reading fails and how much standard output takes; SIZE_MAX for no fault.
struct FuzzFaults {
    size_t readAt = SIZE_MAX;
    size_t writeRoom = SIZE_MAX;
};

// Reads the faults behind a first byte 0xFE; pData and size then skip them.
inline FuzzFaults FuzzTakeFaults(const uint8_t*& pData, size_t& size) {
    FuzzFaults faults;
    if (size < 6 || pData[0] != 0xFE) return faults;
    const size_t readAt = pData[1] | size_t(pData[2]) << 8;
    const size_t writeRoom = pData[3] | size_t(pData[4]) << 8;
    if (readAt != 0xFFFF) faults.readAt = readAt;
    if (writeRoom != 0xFFFF) faults.writeRoom = writeRoom;
    pData += 5;
    size -= 5;
    return faults;
}

inline void FuzzFault(const char* pWhat, const char* pPath, const std::string& commandLine, uint64_t seed,
                      const std::string& detail) {
    fprintf(stderr, "%s on the %s path: %s, command line [%s], seed %llu\n", pWhat, pPath, detail.c_str(),
            commandLine.c_str(), static_cast<unsigned long long>(seed));
    abort();
}

// Runs the program again with the faults, on one thread and on the block path.
// A run that met a fault writes a prefix of the unfailed run's output (whole
// lines, when only reading failed), says so in one message and ends with
// status 1. Only runs that read standard input and ended well unfailed count.
inline void FuzzCheckFaults(ProgramEntry pEntry, const Arguments& args, const std::string& input,
                            const FuzzFaults& faults, const std::string& unfailedOut, const std::string& commandLine,
                            uint64_t seed, FuzzVariant pBlockPath) {
    static const std::string kReadError = "Can't read from standard input.";
    static const std::string kWriteError = "Can't write to standard output.";
    const std::string outFolder = FuzzFolder() + "/out";
    for (int path = 0; path < 2; ++path) {
        const char* pPath = path == 0 ? "one-thread" : "block";
        FuzzFailingSource source(input, std::min(faults.readAt, input.size()), seed);
        FuzzChunkedSource whole(input, 1 + (seed >> 16) % 9000, seed);
        std::istream in(faults.readAt == SIZE_MAX ? static_cast<std::streambuf*>(&whole) : &source);
        FuzzFailingSink sink(faults.writeRoom);
        std::ostringstream err;
        int status;
        {
            std::ostream out(&sink);
            if (path == 0) {
                TestPlan plan;
                plan.threads = 1;
                GivePlan(in, &plan);
                status = pEntry(args, in, out, err);
            } else {
                status = pBlockPath(pEntry, args, in, out, err, seed);
            }
        }
        FuzzTakeFiles(outFolder);
        const bool fReadFailed = source.Hit(), fWriteFailed = sink.Hit();
        const std::string& out = sink.Taken();
        if (!fReadFailed && !fWriteFailed) {
            if (out != unfailedOut || status != 0 || !err.str().empty())
                FuzzFault("a run that met no fault differs", pPath, commandLine, seed, err.str());
            continue;
        }
        if (status != 1)
            FuzzFault("a fault ended with another status", pPath, commandLine, seed, std::to_string(status));
        // the message with its line end, CR LF or LF alone (--lf)
        std::string message = err.str();
        if (!message.empty() && message.back() == '\n') message.pop_back();
        if (!message.empty() && message.back() == '\r') message.pop_back();
        if (!(fReadFailed && message == kReadError) && !(fWriteFailed && message == kWriteError))
            FuzzFault("a fault gave another message than its one", pPath, commandLine, seed, message);
        if (unfailedOut.compare(0, out.size(), out) != 0 || out.size() > unfailedOut.size())
            FuzzFault("a fault's output is no prefix of the unfailed run's", pPath, commandLine, seed,
                      std::to_string(out.size()) + " bytes");
        if (!fWriteFailed && !out.empty() && out.back() != '\n')
            FuzzFault("a read error's output ends inside a line", pPath, commandLine, seed,
                      std::to_string(out.size()) + " bytes");
    }
}

inline int FuzzProgram(ProgramEntry pEntry, const std::vector<std::string>& argumentSets, const uint8_t* pData,
                       size_t size, const FuzzOptions& options = FuzzOptions()) {
    if (size == 0 || argumentSets.empty()) return 0;
    const uint64_t seed = FuzzSeed(pData, size);
    const FuzzFaults faults = FuzzTakeFaults(pData, size);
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
    // Faults are checked on runs that read standard input and ended well.
    if ((faults.readAt != SIZE_MAX || faults.writeRoom != SIZE_MAX) && !fFileInput && alone.status == 0 &&
        alone.err.empty())
        FuzzCheckFaults(pEntry, args, input, faults, alone.out, commandLine, seed, options.pVariant);
    return 0;
}
