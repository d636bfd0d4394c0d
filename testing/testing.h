// Test helpers: run a program in-process or as a built executable and capture
// the exact bytes of its output, error output and status.
#pragma once

#include <functional>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "toolframe.h"

// KESTO_SANITIZED: built with the address or thread sanitizer, whose shadow
// memory an address space limit (ulimit -v) leaves no room for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESTO_SANITIZED 1
#endif
#endif

// KESTO_THREAD_SANITIZED: built with the thread sanitizer, which has nothing to
// see in a run on one thread.
#if defined(__SANITIZE_THREAD__)
#define KESTO_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTO_THREAD_SANITIZED 1
#endif
#endif

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

// A line's record, its fields joined by TAB.
std::string LineText(const KestoLine& line);

// Text with every LF turned into CR LF, as the programs write it.
std::string Crlf(const std::string& text);

// A program's golden file, such as Golden("coldeal/help.txt") for
// coldeal/golden/help.txt: expected text with LF line ends, to compare after Crlf.
// A missing file gives the line "missing golden file PATH", which fails the
// comparison of the test that wanted it and no other.
std::string Golden(const std::string& name);

// The plan of every in-process run below: small blocks on two threads, a small
// writer, little memory and small frames, so that a small input takes the paths
// that the programs' own thresholds keep for large ones.
const TestPlan& SmallPlan();

// Runs pEntry with standard input read from input, under plan.
RunResult RunOnInput(ProgramEntry pEntry, const Arguments& args, std::streambuf& input, const TestPlan& plan);

// Runs pEntry with the arguments SplitCommandLine gives for commandLine, under SmallPlan.
RunResult RunInProcess(ProgramEntry pEntry, const std::string& commandLine, const std::string& input = "");
RunResult RunInProcess(ProgramEntry pEntry, const Arguments& args, const std::string& input = "");
// As RunInProcess, with a standard output whose every write fails.
RunResult RunWithFailingOutput(ProgramEntry pEntry, const std::string& commandLine, const std::string& input);

// As RunInProcess, with a standard input that fails after delivering input.
RunResult RunWithFailingInput(ProgramEntry pEntry, const std::string& commandLine, const std::string& input);

// Runs the executable at path with the arguments of commandLine and the given
// standard input; stdoutPath, when given, replaces the captured standard output.
RunResult RunExecutable(const std::string& path, const std::string& commandLine, const std::string& input = "",
                        const char* pStdoutPath = nullptr);
RunResult RunExecutable(const std::string& path, const Arguments& args, const std::string& input = "",
                        const char* pStdoutPath = nullptr);
// As RunExecutable, with descriptor closedFd (0, 1 or 2) closed: nothing is
// captured from it.
RunResult RunExecutableWithClosedStream(const std::string& path, const Arguments& args, const std::string& input,
                                        int closedFd);
// As RunExecutable, with standard input opened from stdinPath, or closed when it is null.
RunResult RunExecutableOnStdin(const std::string& path, const std::string& commandLine, const char* pStdinPath);
// As RunExecutable, with a standard input whose reads fail once they have given
// input (a few KB at most). A socket: the programs run on one thread.
RunResult RunExecutableWithFailingInput(const std::string& path, const std::string& commandLine,
                                        const std::string& input);

// Runs the executable with the arguments and the environment entries env
// added, standard input a pipe that stays open and its output thrown away.
// Writes input into the pipe, waits (20 s at most) until fReady() holds, sends
// signalNumber and waits for the end. Returns the status, 128 + the signal's
// number when a signal ended it, or -1 when fReady() never held or the signal
// could not be sent. addressSpace, when not 0, limits the child's address space
// to that many bytes.
int StopWithSignal(const std::string& path, const Arguments& args, const std::vector<std::string>& env,
                   const std::string& input, const std::function<bool()>& fReady, int signalNumber,
                   size_t addressSpace = 0);

// Where two texts first differ: empty when they are equal, else the byte offset,
// the line number and the two lines there, each cut to 200 bytes. One pass over
// the texts, for outputs too large for a full diff in a test's failure message.
std::string FirstDifference(const std::string& actual, const std::string& expected);

// A fresh folder of this test's own under TMPDIR (or /tmp), removed with
// everything in it when this goes. Throws when none can be made.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, and the path of the file name in it.
    const std::string& Path() const { return path; }
    std::string Path(const std::string& name) const { return path + "/" + name; }
    // Writes the file name with content as it stands; returns its path.
    std::string Write(const std::string& name, const std::string& content) const;
    // The content of the file name, empty when there is none.
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // The names of the files in the folder, sorted.
    std::vector<std::string> Files() const;
    // Makes the folder the current one until it goes: relative file names, since
    // an argument that starts with / reads as an option.
    void Enter();

private:
    std::string path;
    std::string previous;
};

// A stream buffer that refuses every write.
class FailingBuf : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    int_type overflow(int_type) override { return traits_type::eof(); }
};

// A stream buffer that delivers its text, then throws as a failed read does.
class FailingInputBuf : public std::streambuf {
public:
    explicit FailingInputBuf(const std::string& input) : text(input) {}

protected:
    std::streamsize xsgetn(char* pS, std::streamsize n) override;
    int_type underflow() override;

private:
    std::string text;
    size_t delivered = 0;
};

// Pseudo-random numbers, the same from run to run.
class TestRandom {
public:
    explicit TestRandom(unsigned seed) : state(seed) {}
    // A number below n.
    unsigned Below(unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    }

private:
    unsigned state;
};

// Hands its text out in chunks of varying size, as a pipe does.
class ChunkedBuf : public std::streambuf {
public:
    explicit ChunkedBuf(std::string s) : text(std::move(s)) {}

    // Bytes handed out so far.
    size_t Delivered() const { return at; }

protected:
    std::streamsize xsgetn(char* pS, std::streamsize n) override;

private:
    std::string text;
    size_t at = 0;
    TestRandom random{1};
};

// n bytes, byte i made by byteFor(i, a pseudo-random number below 1000).
template <class ByteFor>
std::string RandomText(unsigned seed, size_t n, ByteFor byteFor) {
    TestRandom random(seed);
    std::string text;
    for (size_t i = 0; i < n; ++i) text += byteFor(i, random.Below(1000));
    return text;
}
