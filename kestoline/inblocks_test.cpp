#include "inblocks.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testing.h"
#include "workers.h"

namespace {

// A filter that shows what it was given: every piece's record, with its first
// TABs and its length, one line each.
BlockWork Describe(size_t maxChars, std::atomic<int>* pCalls = nullptr) {
    return [=](TextReader& in, TextWriter& out) {
        if (pCalls) ++*pCalls;
        std::vector<size_t> tabs(3);
        const char* pRecord;
        size_t length, count;
        while (!out.Failed() && in.NextRecord(pRecord, length, tabs.data(), tabs.size(), count, maxChars)) {
            out.Put(std::to_string(length) + " " + std::to_string(count) + " ");
            for (size_t k = 0; k < count; ++k) out.Put(std::to_string(tabs[k]) + " ");
            out.PutPlain(pRecord, length);
            out.NewLine();
        }
        return 0;
    };
}

struct Outcome {
    std::string out;
    bool fReadFailed = false;
    bool fWriteFailed = false;
    int calls = 0;
};

Outcome RunFiltered(std::streambuf& source, size_t maxChars, const BlockPlan& plan,
                    LineEnding ending = LineEnding::kCrLf) {
    std::ostringstream sink;
    std::atomic<int> calls{0};
    TextReader input(&source);
    Outcome outcome;
    {
        TextWriter output(sink);
        output.SetLineEnding(ending);
        RunInBlocks(
            input, output, maxChars, [&] { return Describe(maxChars, &calls); }, plan);
        outcome.fWriteFailed = !output.Flush();
    }
    outcome.out = sink.str();
    outcome.fReadFailed = input.Failed();
    outcome.calls = calls;
    return outcome;
}

// Lines of every length, some past the piece length, with TABs, NULs, CRs and
// high bytes, and a stretch without any line end.
std::string MixedText(unsigned seed, size_t n) {
    return RandomText(seed, n, [](size_t i, unsigned pick) {
        if (i % 100000 < 30000 && i > 100000) return 'x';
        return pick < 15    ? '\n'
               : pick < 150 ? '\t'
               : pick < 152 ? '\0'
               : pick < 156 ? '\r'
               : pick < 160 ? '\xe9'
                            : static_cast<char>('a' + pick % 5);
    });
}

TEST(RunInBlocks, GivesTheFilterThePiecesOneReaderWould) {
    const std::string input = MixedText(5, 400000);
    for (size_t maxChars : {size_t{10}, size_t{10001}}) {
        ChunkedBuf one(input);
        const Outcome expected = RunFiltered(one, maxChars, {1 << 16, 1});
        ASSERT_EQ(expected.calls, 1);
        for (size_t blockSize : {size_t{1}, size_t{100}, size_t{5000}, size_t{1} << 16}) {
            for (size_t threads : {size_t{2}, size_t{3}}) {
                ChunkedBuf source(input);
                const Outcome got = RunFiltered(source, maxChars, {blockSize, threads});
                EXPECT_EQ(FirstDifference(got.out, expected.out), "") << maxChars << " " << blockSize << " " << threads;
                EXPECT_FALSE(got.fReadFailed);
                EXPECT_FALSE(got.fWriteFailed);
                EXPECT_GT(got.calls, 2) << "the input went in blocks";
            }
        }
    }
    // Every thread writes the output's line end.
    ChunkedBuf one(input);
    std::string lf = RunFiltered(one, 10001, {1 << 16, 1}).out;
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    ChunkedBuf source(input);
    const Outcome got = RunFiltered(source, 10001, {5000, 3}, LineEnding::kLf);
    EXPECT_EQ(FirstDifference(got.out, lf), "");
    EXPECT_GT(got.calls, 2) << "the input went in blocks";
}

TEST(RunInBlocks, DeliversInOrderOnTheCallingThread) {
    // Every block's output, whole and in input order, to the thread that runs
    // the blocks; once the delivery says stop, nothing more is delivered and
    // the input is not read to its end.
    const std::string input = MixedText(9, 600000);
    ChunkedBuf one(input);
    const std::string expected = RunFiltered(one, 10001, {1 << 16, 1}).out;
    const std::thread::id self = std::this_thread::get_id();
    for (size_t threads : {size_t{1}, size_t{2}, size_t{3}}) {
        for (size_t blockSize : {size_t{1}, size_t{5000}}) {
            for (size_t stopAt : {size_t{0}, size_t{3}}) {
                ChunkedBuf source(input);
                TextReader reader(&source);
                std::string delivered;
                size_t calls = 0;
                bool fElsewhere = false;
                const int status = RunInBlocks(
                    reader, 10001, [] { return Describe(10001); }, {blockSize, threads},
                    [&](const char* pBytes, size_t size) {
                        fElsewhere = fElsewhere || std::this_thread::get_id() != self;
                        delivered.append(pBytes, size);
                        return ++calls != stopAt;
                    },
                    LineEnding::kCrLf);
                const std::string name = std::to_string(threads) + " threads, blocks of " + std::to_string(blockSize) +
                                         ", stop at " + std::to_string(stopAt);
                EXPECT_EQ(status, 0) << name;
                EXPECT_FALSE(fElsewhere) << name;
                if (stopAt == 0) {
                    EXPECT_EQ(FirstDifference(delivered, expected), "") << name;
                    EXPECT_GT(calls, 20u) << name;
                } else {
                    EXPECT_EQ(calls, stopAt) << name;
                    EXPECT_EQ(FirstDifference(delivered, expected.substr(0, delivered.size())), "") << name;
                    EXPECT_LT(source.Delivered(), input.size()) << name;
                }
            }
        }
    }
}

TEST(RunInBlocks, EndsAtCtrlZAndAtAReadError) {
    std::string input = MixedText(7, 200000);
    // Ctrl-Z ends the input: what follows is never read.
    std::string cut = input;
    cut[150001] = '\x1a';
    ChunkedBuf reference(cut.substr(0, 150001));
    ChunkedBuf source(cut);
    EXPECT_EQ(FirstDifference(RunFiltered(source, 10001, {1000, 2}).out, RunFiltered(reference, 10001, {1000, 1}).out),
              "");

    // A failed read ends the input after the whole pieces it delivered, and is
    // remembered: in a line, and in a stretch longer than a piece.
    for (size_t length : {input.size(), size_t{115000}}) {
        for (size_t maxChars : {size_t{10}, size_t{10001}}) {
            FailingInputBuf failing(input.substr(0, length)), failingAlone(input.substr(0, length));
            const Outcome expected = RunFiltered(failingAlone, maxChars, {1000, 1});
            const Outcome got = RunFiltered(failing, maxChars, {1000, 2});
            EXPECT_TRUE(expected.fReadFailed);
            EXPECT_TRUE(got.fReadFailed);
            EXPECT_EQ(FirstDifference(got.out, expected.out), "") << length << " " << maxChars;
        }
    }
}

// A read error ends the input behind its last LF or whole piece: a whole piece
// right before the error is a record, one cut short is none. On one thread and
// in blocks alike.
TEST(RunInBlocks, ReadErrorAtAPiecesEnd) {
    const std::string whole(10001, 'x'), short1(10000, 'x');
    const struct {
        std::string input;
        std::vector<std::string> records;
    } cases[] = {
        {"a\n" + whole, {"a", whole}},
        {"a\n" + short1, {"a"}},
        {"a\n" + whole + whole, {"a", whole, whole}},
        {"a\n" + whole + short1, {"a", whole}},
        {whole + "\nb", {whole, ""}},
        {whole, {whole}},
        {"a\nb", {"a"}},
    };
    // Lines ahead, so that the error meets a block that holds whole pieces
    // still to be cut (blocks larger than a piece).
    std::string lines, linesOut;
    for (int i = 0; i < 2000; ++i) {
        lines += "ab\n";
        linesOut += "2 0 ab\r\n";
    }
    for (const auto& c : cases) {
        std::string expected;
        for (const std::string& record : c.records) expected += std::to_string(record.size()) + " 0 " + record + "\r\n";
        for (const BlockPlan& plan :
             {BlockPlan{1000, 1}, BlockPlan{1000, 2}, BlockPlan{64, 3}, BlockPlan{12000, 2}, BlockPlan{30000, 2}}) {
            for (bool fLines : {false, true}) {
                FailingInputBuf failing(fLines ? lines + c.input : c.input);
                const Outcome got = RunFiltered(failing, 10001, plan);
                EXPECT_TRUE(got.fReadFailed);
                EXPECT_EQ(FirstDifference(got.out, fLines ? linesOut + expected : expected), "")
                    << c.input.size() << " bytes, lines " << fLines << ", threads " << plan.threads << ", blocks of "
                    << plan.blockSize;
            }
        }
    }
}

TEST(RunInBlocks, SmallInputRunsOnceOnTheCallingThread) {
    std::istringstream in("a\tb\nc\n");
    const Outcome got = RunFiltered(*in.rdbuf(), 10001, {1 << 16, 2});
    EXPECT_EQ(got.calls, 1);
    EXPECT_EQ(got.out, Crlf("3 1 1 a\tb\n1 0 c\n"));
}

// Takes the first bytes written to it, then fails every write.
class ShortSink : public std::streambuf {
public:
    explicit ShortSink(size_t bytes) : left(bytes) {}

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        if (static_cast<size_t>(n) > left) return 0;
        left -= static_cast<size_t>(n);
        return n;
    }
    int_type overflow(int_type) override { return traits_type::eof(); }

private:
    size_t left;
};

TEST(RunInBlocks, StopsReadingOnceAWriteHasFailed) {
    const std::string input = MixedText(9, 8000000);
    ChunkedBuf source(input);
    ShortSink sink(100000);
    TextReader reader(&source);
    TextWriter writer(&sink);
    RunInBlocks(reader, writer, 10001, [] { return Describe(10001); }, {4096, 2});
    EXPECT_TRUE(writer.Failed());
    EXPECT_LT(source.Delivered(), input.size() / 2);
}

// Runs run on a thread of its own and waits for it; a run still going after a
// minute has hung, and ends the test program, since its threads cannot be stopped.
template <class Run>
void EndsWithinAMinute(Run run, const std::string& what) {
    std::mutex mutex;
    std::condition_variable ended;
    bool fEnded = false;
    std::thread runner([&] {
        run();
        std::lock_guard<std::mutex> lock(mutex);
        fEnded = true;
        ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    if (!ended.wait_for(lock, std::chrono::minutes(1), [&] { return fEnded; })) {
        std::fprintf(stderr, "%s: the run hangs\n", what.c_str());
        std::_Exit(1);
    }
    lock.unlock();
    runner.join();
}

// The first block's filter throws with many blocks still to come: the other
// threads stop, and the run ends with the exception.
TEST(RunInBlocks, PassesOnWhatTheFilterThrows) {
    struct Case {
        size_t lines;
        size_t boomAt;  // the line that throws
        size_t blockSize;
    };
    const Case cases[] = {
        {20000, 15000, 1000},                 // 100 KB, late in the input
        {400000, 10, BlockPlan().blockSize},  // 2 MB in blocks of a program's size, at once
    };
    const BlockWork throwing = [](TextReader& in, TextWriter& out) {
        const char* pPiece;
        size_t length;
        while (in.Next(pPiece, length, 10001)) {
            if (std::string(pPiece, length) == "boom\n") throw std::runtime_error("boom");
            out.Put(pPiece, length);
        }
        return 0;
    };
    for (const Case& c : cases) {
        std::string input;
        for (size_t i = 0; i < c.lines; ++i) input += i == c.boomAt ? "boom\n" : "line\n";
        for (size_t threads : {size_t{1}, size_t{2}, size_t{4}}) {
            const std::string what = std::to_string(c.lines) + " lines, " + std::to_string(threads) + " threads";
            EndsWithinAMinute(
                [&] {
                    std::istringstream in(input);
                    std::ostringstream sink;
                    TextReader reader(in);
                    TextWriter writer(sink);
                    EXPECT_THROW(RunInBlocks(reader, writer, 10001, [&] { return throwing; }, {c.blockSize, threads}),
                                 std::runtime_error)
                        << what;
                },
                what);
        }
    }
}

// A thread that runs out of memory leaves its block to the others: the run goes
// on with fewer threads and gives the bytes of one thread, what the failing
// filter wrote of the block dropped. Only the calling thread failing alone ends it.
TEST(RunInBlocks, ThreadsWithoutMemoryLeaveTheirBlocksToTheOthers) {
    std::string input;
    for (size_t i = 0; i < 20000; ++i) input += "line " + std::to_string(i) + "\n";
    const struct {
        const char* pWhat;
        int failingWork;  // which thread's filter fails (0: the calling thread's), -1 for every helper's
        int failures;     // how many of its calls fail, from its first
    } cases[] = {
        {"a helper, once", 1, 1},
        {"every helper, always", -1, 1000000},
        {"the calling thread, once", 0, 1},
    };
    for (const auto& c : cases) {
        for (size_t threads : {size_t{2}, size_t{4}}) {
            const std::string what = std::string(c.pWhat) + ", " + std::to_string(threads) + " threads";
            EndsWithinAMinute(
                [&] {
                    std::atomic<int> made{0};
                    const auto makeWork = [&] {
                        const int index = made++;
                        const bool fFails = index == c.failingWork || (c.failingWork < 0 && index > 0);
                        auto pLeft = std::make_shared<int>(fFails ? c.failures : 0);
                        return BlockWork([pLeft](TextReader& in, TextWriter& out) {
                            const char* pPiece;
                            size_t length;
                            for (int n = 0; in.Next(pPiece, length, 10001); ++n) {
                                if (n == 3 && *pLeft > 0) {
                                    --*pLeft;
                                    throw std::bad_alloc();
                                }
                                out.Put(pPiece, length);
                            }
                            return 0;
                        });
                    };
                    std::istringstream in(input);
                    std::ostringstream sink;
                    TextReader reader(in);
                    {
                        TextWriter writer(sink);
                        EXPECT_EQ(RunInBlocks(reader, writer, 10001, makeWork, {1000, threads}), 0) << what;
                    }
                    EXPECT_EQ(FirstDifference(sink.str(), Crlf(input)), "") << what;
                },
                what);
        }
    }
    // The calling thread failing again once alone ends the run.
    std::istringstream in(input);
    std::ostringstream sink;
    TextReader reader(in);
    TextWriter writer(sink);
    const BlockWork failing = [](TextReader&, TextWriter&) -> int { throw std::bad_alloc(); };
    EXPECT_THROW(RunInBlocks(reader, writer, 10001, [&] { return failing; }, {1000, 2}), std::bad_alloc);
}

// A filter that stops early ends the run with its status, and the output with its own.
TEST(RunInBlocks, EndsWithTheFirstFilterToStopEarly) {
    std::string input;
    for (int i = 0; i < 30000; ++i) input += i == 12000 ? "stop one\n" : i == 20000 ? "stop two\n" : "line\n";
    // Each thread's filter counts its own lines, as a filter's own state does.
    auto makeWork = [] {
        auto pLines = std::make_shared<int>(0);
        return BlockWork([pLines](TextReader& in, TextWriter& out) {
            const char* pPiece;
            size_t length;
            while (in.Next(pPiece, length, 10001)) {
                ++*pLines;
                const std::string line(pPiece, length);
                out.Put(line.substr(0, 2));
                if (line == "stop one\n") {
                    // Slow, so that the blocks behind it are done before it.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return 1;
                }
                if (line == "stop two\n") return 2;
            }
            return 0;
        });
    };
    std::string expected;
    for (int i = 0; i <= 12000; ++i) expected += i == 12000 ? "st" : "li";
    for (size_t threads : {size_t{1}, size_t{2}, size_t{4}}) {
        for (size_t blockSize : {size_t{10}, size_t{5000}, size_t{1} << 20}) {
            std::istringstream in(input);
            std::ostringstream sink;
            int status;
            {
                TextReader reader(in);
                TextWriter writer(sink);
                status = RunInBlocks(reader, writer, 10001, makeWork, {blockSize, threads});
            }
            EXPECT_EQ(status, 1) << threads << " " << blockSize;
            EXPECT_EQ(FirstDifference(sink.str(), expected), "") << threads << " " << blockSize;
        }
    }
}

}  // namespace

// A data limit below what the process holds leaves no room for a helper. In a
// child: the limit binds the whole process. It ends with exit, which keeps a
// coverage build's counts.
TEST(Workers, NoHelperPastTheDataLimit) {
#ifdef KESTO_SANITIZED
    GTEST_SKIP() << "the sanitizers' own mappings count against a data limit";
#endif
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit data;
        if (getrlimit(RLIMIT_DATA, &data) != 0) _exit(2);
        data.rlim_cur = rlim_t{4} << 20;
        if (data.rlim_max != RLIM_INFINITY && data.rlim_max < data.rlim_cur) data.rlim_cur = data.rlim_max;
        if (setrlimit(RLIMIT_DATA, &data) != 0) _exit(2);
        std::exit(HelpersTheLimitAllows(4, size_t{1} << 20) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
