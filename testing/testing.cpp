/*
 * Implements the test helpers in two ways of running a program. In-process runs call a
 * ProgramEntry with string streams under SmallPlan and capture its output, error output and
 * status; FailingBuf and FailingInputBuf stand in for broken streams. Executable runs fork a child
 * whose standard input is a temporary file, a socket, a named path or nothing. The child's
 * standard output and error go to temporary files, which the parent reads back after waitpid and
 * then removes. TempFolder owns a mkdtemp folder and may make it the current directory until it is
 * destroyed. StopWithSignal feeds a child through a pipe and signals it once a readiness check
 * holds.
 */
#include "testing.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "cmdline.h"

// Fields are numbered from 1, so a line of no fields gives an empty text. append with the length
// copies each field's exact bytes, including any NUL inside.
std::string LineText(const KestoLine& line) {
    std::string text;
    for (int i = 1; i <= line.Fields(); ++i) {
        if (i > 1) text += '\t';
        text.append(line.Field(i), line.FieldLength(i));
    }
    return text;
}

std::string Crlf(const std::string& text) {
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        // A CR goes before every LF, even one that already follows a CR: "a\nb\n" becomes
        // "a\r\nb\r\n", and "a\r\n" becomes "a\r\r\n".
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

const TestPlan& SmallPlan() {
    // Built once on first use, as a thread-safe static, and handed out by reference. Members not
    // set here keep TestPlan's defaults.
    static const TestPlan plan = [] {
        TestPlan small;
        small.blockSize = 256;
        small.threads = 2;
        small.writerRoom = 256;
        small.memory = 1 << 16;
        small.frameBody = 256;
        return small;
    }();
    return plan;
}

RunResult RunOnInput(ProgramEntry pEntry, const Arguments& args, std::streambuf& input, const TestPlan& plan) {
    std::istream in(&input);
    // The plan travels with the stream by address, so plan must live until pEntry returns, as the
    // caller's reference does here.
    GivePlan(in, &plan);
    std::ostringstream out, err;
    RunResult result;
    // The string streams are read only after pEntry returns, so out and err hold everything
    // written, flushed or not.
    result.status = pEntry(args, in, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

RunResult RunInProcess(ProgramEntry pEntry, const Arguments& args, const std::string& input) {
    // A read-only buffer over a copy of input; reading past its end just reports the end, with no
    // failure.
    std::stringbuf in(input, std::ios_base::in);
    return RunOnInput(pEntry, args, in, SmallPlan());
}

RunResult RunInProcess(ProgramEntry pEntry, const std::string& commandLine, const std::string& input) {
    return RunInProcess(pEntry, SplitCommandLine(commandLine), input);
}

RunResult RunWithFailingOutput(ProgramEntry pEntry, const std::string& commandLine, const std::string& input) {
    std::istringstream in(input);
    // Built by hand rather than through RunOnInput because the output stream must sit on a
    // FailingBuf. result.out is left empty.
    GivePlan(in, &SmallPlan());
    FailingBuf failing;
    std::ostream out(&failing);
    std::ostringstream err;
    RunResult result;
    result.status = pEntry(SplitCommandLine(commandLine), in, out, err);
    result.err = err.str();
    return result;
}

RunResult RunWithFailingInput(ProgramEntry pEntry, const std::string& commandLine, const std::string& input) {
    FailingInputBuf failing(input);
    return RunOnInput(pEntry, SplitCommandLine(commandLine), failing, SmallPlan());
}

std::string FirstDifference(const std::string& actual, const std::string& expected) {
    const size_t common = std::min(actual.size(), expected.size());
    size_t at = 0;
    while (at < common && actual[at] == expected[at]) ++at;
    // Equal only when every common byte matched and the sizes agree.
    if (at == common && actual.size() == expected.size()) return "";
    const size_t lineStart = at == 0 ? 0 : actual.rfind('\n', at - 1) + 1;
    const size_t line = static_cast<size_t>(std::count(actual.data(), actual.data() + lineStart, '\n')) + 1;
    auto lineAt = [lineStart](const std::string& text) {
        // lineStart comes from actual, but both texts agree before at, so it starts the same line
        // in each. A text that ends there shows "(end of text)", as "a\n" does against "a\nb\n" at
        // byte 2.
        if (lineStart >= text.size()) return std::string("(end of text)");
        const size_t end = text.find('\n', lineStart);
        std::string shown = text.substr(
            lineStart, std::min<size_t>((end == std::string::npos ? text.size() : end + 1) - lineStart, 200));
        return "\"" + shown + "\"";
    };
    return "first difference at byte " + std::to_string(at) + ", line " + std::to_string(line) + " (sizes " +
           std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
           ")\n  actual:   " + lineAt(actual) + "\n  expected: " + lineAt(expected);
}

std::streamsize FailingInputBuf::xsgetn(char* pS, std::streamsize n) {
    size_t left = text.size() - delivered;
    // Once every byte is out, the read fails by throwing; until then each call hands out at most n
    // bytes from where the last one stopped.
    if (left == 0) throw std::ios_base::failure("read");
    size_t take = std::min(left, static_cast<size_t>(n));
    text.copy(pS, take, delivered);
    delivered += take;
    return static_cast<std::streamsize>(take);
}

FailingInputBuf::int_type FailingInputBuf::underflow() {
    // Makes the whole rest of the text the get area at once and counts it as delivered. The next
    // underflow, after those bytes are consumed, throws.
    if (delivered == text.size()) throw std::ios_base::failure("read");
    char* pBegin = &text[delivered];
    setg(pBegin, pBegin, &text[0] + text.size());
    delivered = text.size();
    return traits_type::to_int_type(*pBegin);
}

namespace {
std::string TempPath(const char* pTag) {
    // mkstemp creates an empty file under a unique name, which keeps that name taken. The returned
    // path is that name plus pTag, a second file, so callers remove both.
    char name[] = "/tmp/kestoXXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name) + pTag;
}

std::string Slurp(const std::string& path) {
    // Read in binary so the bytes arrive unchanged; a file that cannot be opened yields an empty
    // text.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
}  // namespace

std::string Golden(const std::string& name) {
    // Inserts "golden" after the first path part: "coldeal/help.txt" reads
    // KESTO_SOURCE_DIR/coldeal/golden/help.txt. A name without '/' makes substr(npos) throw
    // std::out_of_range.
    const size_t slash = name.find('/');
    const std::string path =
        std::string(KESTO_SOURCE_DIR) + "/" + name.substr(0, slash) + "/golden" + name.substr(slash);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // A text no program writes: every comparison with it fails, and says why.
        std::fprintf(stderr, "missing golden file %s\n", path.c_str());
        return "missing golden file " + path + "\n";
    }
    return Slurp(path);
}

namespace {
// Runs the executable; standard input comes from inPath, else from the descriptor
// inFd, or is closed when there is neither. closedFd, when given, is closed last.
RunResult Execute(const std::string& path, const Arguments& args, const char* pInPath, const char* pStdoutPath,
                  int inFd = -1, int closedFd = -1) {
    // These are the capture names; the child creates the files with O_CREAT, and the parent
    // removes them together with mkstemp's untagged names.
    std::string outPath = TempPath(".out"), errPath = TempPath(".err");
    // KESTO_TEST_EMULATOR: a command, its words split at spaces, that runs every
    // executable (scripts/processors.sh: qemu-x86_64 as another processor).
    std::vector<std::string> words;
    if (const char* pEmulator = std::getenv("KESTO_TEST_EMULATOR")) {
        std::istringstream split(pEmulator);
        // >> splits at any whitespace, so the emulator and its own options come before path. execv
        // does not search PATH, so the first word must be a runnable path.
        for (std::string word; split >> word;) words.push_back(word);
    }
    words.push_back(path);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into words, which no longer changes, so they stay valid through execv.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    RunResult result;
    pid_t pid = fork();
    if (pid == 0) {
        // Runs in the child only. Standard output goes to pStdoutPath (such as /dev/full) or to
        // the capture file, and standard error always goes to its capture file.
        int out = open(pStdoutPath ? pStdoutPath : outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
        if (inFd >= 0) {
            dup2(inFd, 0);
            close(inFd);
        } else {
            // With no descriptor given, 0 is closed first. POSIX open takes the lowest free
            // descriptor, so the open below lands on 0 itself.
            close(0);
        }
        if (pInPath) {
            int in = open(pInPath, O_RDONLY);
            // An open that got 0 is already standard input and needs no dup2. One that fails
            // leaves 0 closed, so the program meets a closed input. A folder such as /tmp opens
            // read-only, but reading from it fails.
            if (in > 0) {
                dup2(in, 0);
                close(in);
            }
        }
        // Closed last, after every redirection, so nothing above reopens it: closing 1 leaves the
        // capture empty, and closing 0 leaves a closed input.
        if (closedFd >= 0) close(closedFd);
        execv(argv.front(), argv.data());
        // Reached only when execv fails. _exit skips the atexit handlers and stream buffers copied
        // from the parent, and 127 becomes the status seen.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal end gives the exit code. A signal gives 128 plus its number, as shells report it,
    // for example 137 for SIGKILL (9).
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // With pStdoutPath the output went elsewhere, so out stays empty.
    if (!pStdoutPath) result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    for (const std::string& p : {outPath, errPath}) {
        std::remove(p.c_str());
        // Also removes the name mkstemp made: the part before the tag's dot, since the template
        // itself holds no dot.
        std::remove(p.substr(0, p.rfind('.')).c_str());
    }
    return result;
}
}  // namespace

TempFolder::TempFolder() {
    const char* pTmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(pTmp && *pTmp ? pTmp : "/tmp") + "/kesto_test.XXXXXX";
    // mkdtemp replaces the XXXXXX in place in the string's own buffer, so pattern then holds the
    // new folder's path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("can't make a temporary folder in " + pattern);
    path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Leaves the folder before removing it. The error_code overloads keep the destructor from
    // throwing.
    if (!previous.empty()) std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(path, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::string& content) const {
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
}

std::string TempFolder::Read(const std::string& name) const { return Slurp(Path(name)); }

bool TempFolder::Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

std::vector<std::string> TempFolder::Files() const {
    std::vector<std::string> names;
    // Lists only the folder's direct entries, by name, and sorts them because directory order is
    // unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void TempFolder::Enter() {
    // Only the first Enter records where to return, so the destructor goes back to the directory
    // from before any Enter.
    if (previous.empty()) previous = std::filesystem::current_path();
    std::filesystem::current_path(path);
}

RunResult RunExecutable(const std::string& path, const Arguments& args, const std::string& input,
                        const char* pStdoutPath) {
    std::string inPath = TempPath(".in");
    {
        std::ofstream file(inPath, std::ios::binary);
        file << input;
    }
    RunResult result = Execute(path, args, inPath.c_str(), pStdoutPath);
    std::remove(inPath.c_str());
    std::remove(inPath.substr(0, inPath.rfind('.')).c_str());
    return result;
}

RunResult RunExecutableWithClosedStream(const std::string& path, const Arguments& args, const std::string& input,
                                        int closedFd) {
    std::string inPath = TempPath(".in");
    {
        std::ofstream file(inPath, std::ios::binary);
        file << input;
    }
    // closedFd is closed in the child after the input file is in place, so descriptor 0 can be
    // closed even though input was written.
    RunResult result = Execute(path, args, inPath.c_str(), nullptr, -1, closedFd);
    std::remove(inPath.c_str());
    std::remove(inPath.substr(0, inPath.rfind('.')).c_str());
    return result;
}

RunResult RunExecutableOnStdin(const std::string& path, const std::string& commandLine, const char* pStdinPath) {
    // No input file is made, and a null pStdinPath leaves descriptor 0 closed in the child.
    return Execute(path, SplitCommandLine(commandLine), pStdinPath, nullptr);
}

RunResult RunExecutableWithFailingInput(const std::string& path, const std::string& commandLine,
                                        const std::string& input) {
    // A socket whose far end closes with data of its own unread: the reads at
    // this end give what was sent, then fail with ECONNRESET.
    int ends[2];
    // On failure the result stays the default one: status -1 and empty texts.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return RunResult();
    // Both writes finish before the child starts, so nothing reads input yet and it has to fit in
    // the socket's buffer. The "x" sent from ends[1] is never read at ends[0], and closing ends[0]
    // with it unread resets the connection.
    bool fSent = WriteAll(ends[0], input.data(), input.size()) == input.size() && WriteAll(ends[1], "x", 1) == 1;
    close(ends[0]);
    RunResult result;
    // ends[1] becomes the child's standard input; the parent's copy is closed only after the child
    // has ended.
    if (fSent) result = Execute(path, SplitCommandLine(commandLine), nullptr, nullptr, ends[1]);
    close(ends[1]);
    return result;
}

RunResult RunExecutable(const std::string& path, const std::string& commandLine, const std::string& input,
                        const char* pStdoutPath) {
    return RunExecutable(path, SplitCommandLine(commandLine), input, pStdoutPath);
}

std::streamsize ChunkedBuf::xsgetn(char* pS, std::streamsize n) {
    // Each chunk is 1 to 9000 bytes, but no more than n or than what is left. At the end take is
    // 0, which reports the end of the text. The fixed seed gives the same chunk sizes on every
    // run.
    size_t take = std::min({static_cast<size_t>(n), size_t{1} + random.Below(9000), text.size() - at});
    std::memcpy(pS, text.data() + at, take);
    at += take;
    return static_cast<std::streamsize>(take);
}

int StopWithSignal(const std::string& path, const Arguments& args, const std::vector<std::string>& env,
                   const std::string& input, const std::function<bool()>& fReady, int signalNumber,
                   size_t addressSpace) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    std::vector<std::string> environment = env;
    // The given entries come before the inherited ones in envp.
    for (char** pEntry = environ; *pEntry; ++pEntry) environment.emplace_back(*pEntry);
    std::vector<char*> envp, argv;
    for (std::string& entry : environment) envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[0], 0);
        close(ends[0]);
        // The child keeps only the read end. The parent holds the write end open until the child
        // has ended, so the child's input never reaches its end.
        close(ends[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close(null);
        struct rlimit none = {0, 0};
        // A core limit of 0 keeps a signal that would dump core from writing a core file.
        setrlimit(RLIMIT_CORE, &none);
        if (addressSpace) {
            struct rlimit space = {addressSpace, addressSpace};
            setrlimit(RLIMIT_AS, &space);
        }
        sigset_t all;
        sigemptyset(&all);
        // Blocked signals and ignored handlers carry over through exec. Clearing the mask and
        // resetting every handler lets signalNumber act as in a fresh process; resetting ones such
        // as SIGKILL simply fails.
        sigprocmask(SIG_SETMASK, &all, nullptr);
        for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(ends[0]);
    // the child may end before it has read everything: a write then fails, not the test
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    // SIGPIPE is ignored only for this write, and the old handling is restored right after.
    sigaction(SIGPIPE, &ignore, &old);
    WriteAll(ends[1], input.data(), input.size());
    sigaction(SIGPIPE, &old, nullptr);
    bool fReached = false;
    // Polls every 10 ms, up to 2000 times, which is 20 s at most.
    for (int wait = 0; wait < 2000 && !(fReached = fReady()); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // a signal that cannot be sent (an emulator may keep some) must not leave the child waiting
    if (kill(pid, fReached ? signalNumber : SIGKILL) != 0) {
        kill(pid, SIGKILL);
        fReached = false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(ends[1]);
    if (!fReached) return -1;
    // Same encoding as Execute: the exit code, or 128 plus the signal's number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
