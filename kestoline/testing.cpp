/*
 * Runs a program entry point or an executable on given input and collects its exit status,
 * standard output and standard error in a RunResult. In-process runs use string streams, while
 * RunExecutable gives a forked child temporary files as its standard streams and removes those
 * files afterwards.
 */
#include "testing.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cmdline.h"

// Puts CR before every LF, so "a\nb\n" becomes "a\r\nb\r\n". The reserve guesses one LF in eight
// bytes.
std::string Crlf(const std::string& text) {
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

RunResult RunInProcess(ProgramEntry entry, const Arguments& args, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    RunResult result;
    result.status = entry(args, in, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

RunResult RunInProcess(ProgramEntry entry, const std::string& commandLine, const std::string& input) {
    return RunInProcess(entry, SplitCommandLine(commandLine), input);
}

// Output goes to a FailingBuf, so only status and err are kept and result.out stays empty.
RunResult RunWithFailingOutput(ProgramEntry entry, const std::string& commandLine, const std::string& input) {
    std::istringstream in(input);
    FailingBuf failing;
    std::ostream out(&failing);
    std::ostringstream err;
    RunResult result;
    result.status = entry(SplitCommandLine(commandLine), in, out, err);
    result.err = err.str();
    return result;
}

namespace {
// mkstemp creates an empty file under a unique name. The returned path adds tag to that name, so
// the bare file stays on disk until RunExecutable removes it.
std::string TempPath(const char* tag) {
    char name[] = "/tmp/kestoXXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name) + tag;
}

std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
}  // namespace

RunResult RunExecutable(const std::string& path, const Arguments& args, const std::string& input,
                        const char* stdoutPath) {
    std::string inPath = TempPath(".in"), outPath = TempPath(".out"), errPath = TempPath(".err");
    {
        std::ofstream file(inPath, std::ios::binary);
        file << input;
    }
    RunResult result;
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(stdoutPath ? stdoutPath : outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only when execv returns, which means it failed: the child exits with status 127.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal maps to 128 plus the signal number, so signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // With stdoutPath the output stays in that file, and out is left empty.
    if (!stdoutPath) result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    for (const std::string& p : {inPath, outPath, errPath}) {
        std::remove(p.c_str());
        // Also removes the mkstemp file, whose name is the path cut at its last dot. The template
        // holds no dot, so that dot is the tag's.
        std::remove(p.substr(0, p.rfind('.')).c_str());
    }
    return result;
}

RunResult RunExecutable(const std::string& path, const std::string& commandLine, const std::string& input,
                        const char* stdoutPath) {
    return RunExecutable(path, SplitCommandLine(commandLine), input, stdoutPath);
}
