#include "rankfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cases.h"
#include "cmdline.h"
#include "memory.h"
#include "testing.h"

namespace {

// The reference order of keys: folded unsigned bytes, a shorter key first (<0, 0, >0).
int CompareFolded(const char* pA, const char* pB) {
    const unsigned char* pX = reinterpret_cast<const unsigned char*>(pA);
    const unsigned char* pY = reinterpret_cast<const unsigned char*>(pB);
    while (*pX && FoldCase(*pX) == FoldCase(*pY)) {
        ++pX;
        ++pY;
    }
    return static_cast<int>(FoldCase(*pX)) - static_cast<int>(FoldCase(*pY));
}

TEST(ReferenceOrder, UnsignedFoldedBytes) {
    EXPECT_EQ(CompareFolded("abc", "ABC"), 0);
    EXPECT_LT(CompareFolded("ab", "abc"), 0);
    EXPECT_LT(CompareFolded("Z", "\x80"), 0);
    // 'a' folds to 'A' (65), which is below '_' (95).
    EXPECT_GT(CompareFolded("_", "a"), 0);
}

RunResult Rank(const std::string& commandLine, const std::string& input = "") {
    return RunInProcess(RunRankfile, commandLine, input);
}

const std::string kHelp = Golden("rankfile/help.txt");

std::string HelpText() { return Crlf(kHelp); }

std::string Usage(const std::string& message) { return Crlf(message + "\nType \"RANKFILE /?\" for help.\n"); }

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

struct SortCase {
    const char* pCommandLine;
    std::vector<std::string> input;
    std::vector<std::string> expected;
};

TEST(RankfileSort, Orders) {
    const SortCase cases[] = {
        // first field by default; equal keys ignoring case keep input order
        {"", {"b\t1", "apple\t1", "B\t2", "Apple\t2", "a"}, {"a", "apple\t1", "Apple\t2", "b\t1", "B\t2"}},
        // folded upwards: _ after letters; bytes from 128 after all ASCII
        {"", {"_x", "\xe9t\xe9", "Zebra", "apple", "~", "["}, {"apple", "Zebra", "[", "_x", "~", "\xe9t\xe9"}},
        // text order; a missing or empty key first
        {"2", {"9\t9", "10\t10", "2\t2", "x", "e\t", "1\t1"}, {"x", "e\t", "1\t1", "10\t10", "2\t2", "9\t9"}},
        {"", {"ab", "a", "abc", "A"}, {"a", "A", "ab", "abc"}},
        // second key orders records that tie on the first; a full tie keeps input order
        {"1 2",
         {"a\tz\t1", "b\ta", "A\tm\t2", "a\tM\t3", "a\tz\t4"},
         {"A\tm\t2", "a\tM\t3", "a\tz\t1", "a\tz\t4", "b\ta"}},
        {"2 1", {"x\t2", "y\t1", "a\t2", "b\t1"}, {"b\t1", "y\t1", "a\t2", "x\t2"}},
        // article skipping
        {"/T",
         {"The Harbour", "THE END", "An Apple", "A Nice Day", "The A List", "Theatre", "The", " The X", "The  X",
          "Harbour", "Nice Day"},
         {" The X", "The  X", "The A List", "An Apple", "THE END", "The Harbour", "Harbour", "A Nice Day", "Nice Day",
          "The", "Theatre"}},
        {"/T", {"an", "A", "an x", "a  b", "the an a"}, {"a  b", "A", "an", "the an a", "an x"}},
        {"", {"The Harbour", "Zoo", "Harbour", "Tea"}, {"Harbour", "Tea", "The Harbour", "Zoo"}},
        // keys below 1 are field 1, keys beyond the last field are empty
        {"9 \" -3\"", {"b\tz", "a\ty", "B\tx"}, {"a\ty", "b\tz", "B\tx"}},
        {"99", {"c", "a", "b"}, {"c", "a", "b"}},
        // a record that ties on its first key fields and has only empty ones after them sorts first
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20",
         {"x" + std::string(17, '\t') + "y", "x", "X\t\t", "x" + std::string(14, '\t') + "y"},
         {"x", "X\t\t", "x" + std::string(17, '\t') + "y", "x" + std::string(14, '\t') + "y"}},
    };
    for (const SortCase& c : cases) {
        ExpectWrites(Rank(c.pCommandLine, Lines(c.input)), Lines(c.expected), c.pCommandLine);
    }
}

// The order that inserting each record behind all records with keys lower or equal gives.
class InsertionModel {
public:
    InsertionModel(std::vector<int> keyFields, bool fSkipArticles)
        : keys(std::move(keyFields)), fTitle(fSkipArticles) {}

    std::string Sort(const std::vector<std::string>& records) const {
        std::vector<std::string> list;
        for (const std::string& record : records) {
            size_t at = 0;
            while (at < list.size() && Compare(record, list[at]) >= 0) ++at;
            list.insert(list.begin() + static_cast<long>(at), record);
        }
        return Lines(list);
    }

    // The same order, reached faster, for long inputs.
    std::string StableSort(std::vector<std::string> records) const {
        std::stable_sort(records.begin(), records.end(),
                         [this](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
        return Lines(records);
    }

private:
    std::string Key(const std::string& record, int field) const {
        if (field < 1) field = 1;
        size_t begin = 0;
        for (int k = 1; k < field; ++k) {
            begin = record.find('\t', begin);
            if (begin == std::string::npos) return "";
            ++begin;
        }
        std::string key = record.substr(begin, record.find('\t', begin) - begin);
        if (fTitle) {
            for (const char* pArticle : {"THE ", "AN ", "A "}) {
                size_t n = std::strlen(pArticle);
                if (key.size() >= n && EqualsFolded(key.substr(0, n).c_str(), pArticle)) {
                    key.erase(0, n);
                    break;
                }
            }
        }
        return key;
    }

    int Compare(const std::string& a, const std::string& b) const {
        for (int field : keys) {
            int result = CompareFolded(Key(a, field).c_str(), Key(b, field).c_str());
            if (result) return result;
        }
        return 0;
    }

    std::vector<int> keys;
    bool fTitle;
};

// Records of up to 4 fields made of pieces that tie, hold articles and run past
// 16 bytes; a serial number ends the last field, so ties show in the output.
std::vector<std::string> RandomRecords(std::mt19937& random, int count) {
    const char* pieces[] = {"the ", "The ", "a ", "An ",  "an", "x",        "X",         "y",
                            "10",   "9",    "",   "\xe9", "_",  "abcdefgh", "ABCDEFGHI", "abcdefghij"};
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i) {
        std::string record;
        int fields = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < fields; ++f) {
            if (f) record += '\t';
            int parts = static_cast<int>(random() % 3);
            for (int p = 0; p < parts; ++p) record += pieces[random() % 16];
        }
        records.push_back(record + "#" + std::to_string(i));
    }
    return records;
}

// Records as real sorts see them: few distinct values that share long beginnings
// (stems of letters in either case, some 15, 30, 45, 60 or 75 bytes long, around
// where the pieces of a key end), empty fields between, and articles; the last
// field, a serial number, is never a key here, so ties show in the output.
std::vector<std::string> AlikeRecords(std::mt19937& random, int count) {
    const size_t stems[] = {0, 13, 14, 15, 16, 29, 30, 44, 45, 46, 59, 74, 75, 76, 90};
    const char* ends[] = {"", "", "x", "X", "y", "1", "\xe9", " "};
    const char* articles[] = {"", "", "", "The ", "a ", "AN "};
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i) {
        std::string record;
        for (int f = 0; f < 5; ++f) {
            record += articles[random() % 6];
            // letters of either case, and at most one of them changed at a place near a piece end
            size_t stem = stems[random() % 15], changed = random() % 3 ? SIZE_MAX : stems[random() % 15];
            for (size_t k = 0; k < stem; ++k)
                record += k == changed
                              ? '~'
                              : (random() % 2 ? "abcdefghijklmnopqrstuvwxyz" : "ABCDEFGHIJKLMNOPQRSTUVWXYZ")[k % 26];
            record += ends[random() % 8];
            record += '\t';
        }
        records.push_back(record + "#" + std::to_string(i));
    }
    return records;
}

// The record makers of the random comparisons with the reference order.
using RecordMaker = std::vector<std::string> (*)(std::mt19937&, int);
const RecordMaker kRecordMakers[] = {RandomRecords, AlikeRecords};

struct KeySetup {
    const char* pCommandLine;
    std::vector<int> keys;
    bool fTitle;
};

const KeySetup kKeySetups[] = {
    {"", {1}, false},
    {"/T", {1}, true},
    {"2 1", {2, 1}, false},
    {"/T 3 1 2", {3, 1, 2}, true},
    {"4", {4}, false},
    // keys given again, keys beyond the last field, a key below 1
    {"3 3 1 \" -1\" 9 2 1", {3, 3, 1, -1, 9, 2, 1}, false},
    {"/T 9 8 2 4 2", {9, 8, 2, 4, 2}, true},
};

TEST(RankfileSort, SameOrderAsStableInsertion) {
    std::mt19937 random(7);
    for (RecordMaker pMakeRecords : kRecordMakers) {
        for (const KeySetup& setup : kKeySetups) {
            for (int round = 0; round < 20; ++round) {
                std::vector<std::string> records = pMakeRecords(random, static_cast<int>(random() % 300));
                RunResult r = Rank(setup.pCommandLine, Lines(records));
                ASSERT_EQ(r.out, Crlf(InsertionModel(setup.keys, setup.fTitle).Sort(records)))
                    << setup.pCommandLine << " round " << round;
            }
        }
    }
}

RunResult RankWith(const SortLimits& limits, const std::string& commandLine, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    RunResult result;
    result.status = RunRankfile(SplitCommandLine(commandLine), in, out, err, limits);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// Records for each setup below: under a sanitizer, which makes every run many
// times slower, fewer (still several blocks at every limit but the largest).
#if defined(KESTO_SANITIZED)
constexpr int kLimitRecords = 2000;
#else
constexpr int kLimitRecords = 6000;
#endif
// The thread sanitizer has nothing to see on one thread.
#if defined(KESTO_THREAD_SANITIZED)
constexpr size_t kLimitThreads[] = {2, 3};
#else
constexpr size_t kLimitThreads[] = {1, 2, 3};
#endif

TEST(RankfileLimits, SameOrderInBlocksOnThreadsAndThroughTemporaryFiles) {
    std::mt19937 random(11);
    TempFolder folder;
    struct Limit {
        const char* pWhat;
        size_t memory;
    };
    const Limit limits[] = {
        {"one small block at a time, two runs merged at a time", 1},
        {"eight blocks at a time", 200000},
        {"many blocks sorted on the threads, no temporary file", 4000000},
    };
    for (RecordMaker pMakeRecords : kRecordMakers) {
        for (const KeySetup& setup : kKeySetups) {
            std::vector<std::string> records = pMakeRecords(random, kLimitRecords);
            std::string expected = Crlf(InsertionModel(setup.keys, setup.fTitle).StableSort(records));
            for (const Limit& limit : limits) {
                for (size_t threads : kLimitThreads) {
                    RunResult r = RankWith({limit.memory, threads, folder.Path()}, setup.pCommandLine, Lines(records));
                    EXPECT_TRUE(r.out == expected)
                        << setup.pCommandLine << ": " << limit.pWhat << ", threads " << threads;
                    EXPECT_EQ(r.err, "");
                    EXPECT_EQ(r.status, 0);
                }
            }
        }
    }
    EXPECT_TRUE(folder.Files().empty());
}

TEST(RankfileLimits, InputInOrderOrReversedOverManyBlocks) {
    // keys in threes, so that block ends fall inside groups of equal keys
    std::vector<std::string> ascending, descending;
    for (int i = 0; i < 30000; ++i) {
        char record[32];
        std::snprintf(record, sizeof record, "%05d\t%d", i / 3, i);
        ascending.push_back(record);
        std::snprintf(record, sizeof record, "%05d\t%d", 10000 - i / 3, i);
        descending.push_back(record);
    }
    InsertionModel byFirst({1}, false);
    TempFolder folder;
    for (const std::vector<std::string>* pRecords : {&ascending, &descending}) {
        std::string expected = Crlf(byFirst.StableSort(*pRecords));
        for (size_t memory : {size_t(1), size_t(200000), size_t(4000000)}) {
            for (size_t threads : {1, 2}) {
                RunResult r = RankWith({memory, threads, folder.Path()}, "", Lines(*pRecords));
                EXPECT_TRUE(r.out == expected) << (pRecords == &ascending ? "ascending" : "descending") << ", memory "
                                               << memory << ", threads " << threads;
            }
        }
    }
}

TEST(RankfileLimits, LongPiecesAndTitleLineThroughTemporaryFiles) {
    // pieces of long lines, an empty line, a NUL and a Ctrl-Z, with a title line
    std::string input = "Name\tKey\n";
    for (int i = 0; i < 40; ++i) {
        input += std::string(10001 + static_cast<size_t>(i * 37 % 11), static_cast<char>('a' + i % 26)) + "\n";
        input += std::to_string(i * 7919 % 40) + "\t" + std::to_string(i) + std::string("\0junk", 5) + "\n\n";
    }
    input +=
        "last\x1a"
        "after\n";
    std::string expected = Rank("/F Name", input).out;
    TempFolder folder;
    for (size_t threads : {1, 2}) {
        RunResult r = RankWith({1, threads, folder.Path()}, "/F Name", input);
        EXPECT_TRUE(r.out == expected) << threads;
        EXPECT_EQ(r.status, 0);
    }
}

TEST(RankfileLimits, TemporaryFileErrors) {
    std::mt19937 random(13);
    std::string input = "Title\n" + Lines(RandomRecords(random, 3000));
    // a folder that does not exist is only looked for once memory runs short
    EXPECT_EQ(RankWith({0, 2, "/nonexistent/folder"}, "/F", input).status, 0);
    RunResult r = RankWith({1, 2, "/nonexistent/folder"}, "/F", input);
    EXPECT_EQ(r.out, Crlf("Title\n"));
    EXPECT_EQ(r.err, Crlf("Can't create temporary file \"/nonexistent/folder/rankfileXXXXXX\".\n"));
    EXPECT_EQ(r.status, 1);
}

TEST(RankfileSort, KeysPastTheTwentiethArePassedOver) {
    // 24 keys over records that tie on fields 1 to 20: the 21st key and later ones
    // take no part, so the records keep their input order. An unknown name there
    // is not looked up.
    std::string keys;
    for (int k = 1; k <= 24; ++k) keys += std::to_string(k) + " ";
    std::string same(20 * 2, 'x');
    for (size_t i = 1; i < same.size(); i += 2) same[i] = '\t';  // x TAB x TAB ... 20 fields
    same.pop_back();
    const std::vector<std::string> input = {same + "\tb\tb", same + "\ta\tz", same + "\tb\ta", same + "\ta\ta"};
    EXPECT_EQ(Rank(keys, Lines(input)).out, Crlf(Lines(input)));

    // The twentieth key still counts.
    std::string twenty;
    for (int k = 1; k <= 19; ++k) twenty += "1 ";
    const std::vector<std::string> pairs = {"a\t2", "a\t1"};
    EXPECT_EQ(Rank(twenty + "2", Lines(pairs)).out, Crlf("a\t1\na\t2\n"));
    EXPECT_EQ(Rank(twenty + "1 2", Lines(pairs)).out, Crlf(Lines(pairs)));

    RunResult r = Rank("/F " + twenty + "1 nosuchname", "n\tv\nb\t1\na\t2\n");
    EXPECT_EQ(r.out, Crlf("n\tv\na\t2\nb\t1\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(RankfileSort, AlreadySortedAndReversedInput) {
    std::vector<std::string> ascending, descending;
    for (int i = 0; i < 20000; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%06d", i);
        ascending.push_back(std::string(key) + "\t" + std::to_string(i % 7));
    }
    descending.assign(ascending.rbegin(), ascending.rend());
    EXPECT_EQ(Rank("", Lines(ascending)).out, Crlf(Lines(ascending)));
    EXPECT_EQ(Rank("", Lines(descending)).out, Crlf(Lines(ascending)));
    // one key for all: input order stays
    EXPECT_EQ(Rank("3", Lines(descending)).out, Crlf(Lines(descending)));
}

TEST(RankfileTitle, TitleLineAndNames) {
    const std::string input = "Name\tCity\nbob\tRome\nann\tOslo\nCid\tAthens\n";
    RunResult r = Rank("/F city", input);
    EXPECT_EQ(r.out, Crlf("Name\tCity\nCid\tAthens\nann\tOslo\nbob\tRome\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Rank("/F", input).out, Crlf("Name\tCity\nann\tOslo\nbob\tRome\nCid\tAthens\n"));
    EXPECT_EQ(Rank("/FT NAME 2", "Name\tCity\nThe B\t1\nA b\t0\n").out, Crlf("Name\tCity\nA b\t0\nThe B\t1\n"));
    // only a title line; empty input
    EXPECT_EQ(Rank("/F", "Zed\n").out, Crlf("Zed\n"));
    EXPECT_EQ(Rank("/F", "").out, "");
    EXPECT_EQ(Rank("", "").out, "");
}

TEST(RankfileInput, BytesSortAsUnsignedValues) {
    std::string binary;
    for (int c = 255; c > 0; --c)
        if (c != '\n' && c != '\r' && c != 26) binary += std::string(1, static_cast<char>(c)) + "\t\n";
    RunResult r = Rank("/T 1 2", binary);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), binary.size() + 252);
    EXPECT_EQ(r.out.substr(0, 5), "\t\t\r\n\x01");
}

TEST(RankfileExecutable, EndToEnd) {
    RunResult r = RunExecutable(RANKFILE_EXE, "/FT \"Book Title\"", "Book Title\r\nThe Zoo\r\nan Owl\r\nA Bee\r\n");
    EXPECT_EQ(r.out, Crlf("Book Title\nA Bee\nan Owl\nThe Zoo\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // all letters count: the / inside /F/T is a letter of its own
    r = RunExecutable(RANKFILE_EXE, "/F/T", "");
    EXPECT_EQ(r.err, Usage("Invalid option \"/F/T\"."));
    EXPECT_EQ(r.status, 1);

    r = RunExecutable(RANKFILE_EXE, "/h", "");
    EXPECT_EQ(r.out, HelpText());
    EXPECT_EQ(r.status, 0);
}

// 64 MB of records with distinct keys in a shuffled order, and their sorted output.
struct LargeInput {
    std::string text;
    std::string sorted;
};

[[maybe_unused]] const LargeInput& Large() {
    static const LargeInput input = [] {
        std::vector<std::string> records;
        for (int i = 0; i < 64 * 1024; ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "K%06d\t", i);
            records.push_back(key + std::string(990, static_cast<char>('a' + i % 26)));
        }
        LargeInput made;
        made.sorted = Crlf(Lines(records));
        std::shuffle(records.begin(), records.end(), std::mt19937(17));
        made.text = Lines(records);
        return made;
    }();
    return input;
}

// Runs the executable through sh with its temporary folder and address-space
// limit set, and any other shell commands before it.
[[maybe_unused]] Arguments UnderLimits(const std::string& folder, const std::string& setup,
                                       const std::string& arguments) {
    return {"-c", "TMPDIR='" + folder + "'; export TMPDIR; ulimit -v 49152; " + setup + " exec \"$0\" " + arguments,
            RANKFILE_EXE};
}

TEST(RankfileExecutable, LargerThanMemorySortsThroughTemporaryFiles) {
#ifdef KESTO_SANITIZED
    GTEST_SKIP() << "address space limits do not mix with the sanitizers";
#else
    // 64 MB of records against a 48 MB address space
    TempFolder folder;
    RunResult r = RunExecutable("/bin/sh", UnderLimits(folder.Path(), "", "/F"), "Key\tText\n" + Large().text);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == Crlf("Key\tText\n") + Large().sorted);
    EXPECT_TRUE(folder.Files().empty());
#endif
}

TEST(RankfileExecutable, FullDiskWhileSpilling) {
#ifdef KESTO_SANITIZED
    GTEST_SKIP() << "address space limits do not mix with the sanitizers";
#else
    // a file size limit makes writing the temporary file fail as a full disk does
    TempFolder folder;
    RunResult r = RunExecutable("/bin/sh", UnderLimits(folder.Path(), "trap '' XFSZ; ulimit -f 2048;", "/F"),
                                "Key\tText\n" + Large().text);
    EXPECT_EQ(r.out, Crlf("Key\tText\n"));
    std::string start = "Can't write temporary file \"" + folder.Path() + "/rankfile";
    EXPECT_EQ(r.err.substr(0, start.size()), start) << r.err;
    EXPECT_EQ(r.err.substr(start.size() + 6), "\".\r\n") << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(folder.Files().empty());
#endif
}

// True when process pid has a removed file of folder open.
[[maybe_unused]] bool HoldsRemovedFile(pid_t pid, const std::string& folder) {
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* pDir = opendir(fds.c_str());
    if (!pDir) return false;
    bool fFound = false;
    while (dirent* pEntry = readdir(pDir)) {
        char target[4096];
        ssize_t n = readlink((fds + "/" + pEntry->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        std::string link(target, static_cast<size_t>(n));
        if (link.rfind(folder + "/rankfile", 0) == 0 && link.find("(deleted)") != std::string::npos) fFound = true;
    }
    closedir(pDir);
    return fFound;
}

TEST(RankfileExecutable, TemporaryFilesGoneHoweverItEnds) {
#ifdef KESTO_SANITIZED
    GTEST_SKIP() << "address space limits do not mix with the sanitizers";
#else
    TempFolder inputFolder;
    std::string inputPath = inputFolder.Path("input");
    std::ofstream(inputPath, std::ios::binary) << Large().text;
    for (int how : {SIGINT, SIGTERM, SIGPIPE}) {
        TempFolder folder;
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t pid = fork();
        if (pid == 0) {
            int in = open(inputPath.c_str(), O_RDONLY);
            dup2(in, 0);
            dup2(out[1], 1);
            close(out[0]);
            signal(SIGPIPE, SIG_DFL);
            Arguments args = UnderLimits(folder.Path(), "", "");
            execl("/bin/sh", "sh", args[0].c_str(), args[1].c_str(), args[2].c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // the first output comes once every run is written: the program stalls on the full pipe
        char first[1024];
        ASSERT_GT(read(out[0], first, sizeof first), 0);
        EXPECT_TRUE(HoldsRemovedFile(pid, folder.Path())) << how;
        EXPECT_TRUE(folder.Files().empty()) << how;
        if (how == SIGPIPE)
            close(out[0]);  // nobody reads on
        else
            kill(pid, how);
        int status = 0;
        waitpid(pid, &status, 0);
        if (how != SIGPIPE) close(out[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == how) << how;
        EXPECT_TRUE(folder.Files().empty()) << how;
    }
#endif
}

// A tighter limit never succeeds where a looser one fails: the sort takes no
// thread whose stack the limit leaves no room for.
TEST(RankfileExecutable, AnyAddressSpaceThatSucceedsOnceSucceedsWhenLarger) {
#ifdef KESTO_SANITIZED
    GTEST_SKIP() << "address space limits do not mix with the sanitizers";
#else
    // 2 MB of records: many blocks at the least budget, so helper threads sort
    std::vector<std::string> records;
    for (int i = 0; i < 60000; ++i) {
        char record[48];
        std::snprintf(record, sizeof record, "k%06d\tsome text to make it longer", (i * 7919) % 60000);
        records.push_back(record);
    }
    std::vector<std::string> sorted = records;
    std::sort(sorted.begin(), sorted.end());
    const std::string input = Lines(records), expected = Crlf(Lines(sorted));
    size_t firstSuccess = 0;
    for (size_t megabytes = 4; megabytes <= 40; ++megabytes) {
        Arguments args{"-c", "ulimit -v " + std::to_string(megabytes * 1024) + " && exec \"$0\"", RANKFILE_EXE};
        RunResult r = RunExecutable("/bin/sh", args, input);
        if (r.status == 0 && !firstSuccess) firstSuccess = megabytes;
        if (!firstSuccess) {
            EXPECT_EQ(r.out, "") << megabytes << " MB";
            EXPECT_EQ(r.err, "Not enough memory.\r\n") << megabytes << " MB";
            EXPECT_EQ(r.status, 1) << megabytes << " MB";
            continue;
        }
        EXPECT_EQ(r.err, "") << megabytes << " MB, after success at " << firstSuccess << " MB";
        EXPECT_EQ(r.status, 0) << megabytes << " MB, after success at " << firstSuccess << " MB";
        EXPECT_TRUE(r.out == expected) << megabytes << " MB";
    }
    EXPECT_GT(firstSuccess, 4u) << "the smallest limit should be too small";
    EXPECT_LE(firstSuccess, 12u);
#endif
}

TEST(RankfileExecutable, ManyKeysNeedNoMemoryPerRecord) {
#ifdef KESTO_SANITIZED
    GTEST_SKIP() << "address space limits do not mix with the sanitizers";
#else
    // 2000 short records under a 48 MB address space: keys beyond a record's last
    // field, and a key given again, must not cost memory for every record.
    std::vector<std::string> records, sorted;
    for (int i = 2000; i > 0; --i) {
        char record[32];
        std::snprintf(record, sizeof record, "r%05d\t%d", i, i % 3);
        records.push_back(record);
    }
    sorted.assign(records.rbegin(), records.rend());
    const char* pScript = "ulimit -v 49152 && exec \"$0\" \"$@\"";

    Arguments distinct{"-c", pScript, RANKFILE_EXE};
    for (int k = 1; k <= 30000; ++k) distinct.push_back(std::to_string(k));
    RunResult r = RunExecutable("/bin/sh", distinct, Lines(records));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Crlf(Lines(sorted)));
    EXPECT_EQ(r.status, 0);

    Arguments repeated{"-c", pScript, RANKFILE_EXE, "2"};
    for (int k = 1; k <= 30000; ++k) repeated.push_back(k % 2 ? "1" : "2");
    // by the second field, then the first
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string& a, const std::string& b) { return a.back() < b.back(); });
    r = RunExecutable("/bin/sh", repeated, Lines(records));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Crlf(Lines(sorted)));
    EXPECT_EQ(r.status, 0);
#endif
}

// Backing the pages at once, with the advice this system has and with none (the
// code of systems without it), leaves what they hold as it is.
TEST(RankfileMemory, PreparedPagesKeepTheirContent) {
    for (const size_t bytes : {size_t{4096} * 3, size_t{5} << 20}) {
        for (const int advice : {kPopulateAdvice, 0}) {
            MemoryArea area(bytes);
            ASSERT_TRUE(area) << bytes;
            for (size_t i = 0; i < bytes; i += 4093) area.Data()[i] = static_cast<unsigned char>(i / 4093 + 1);
            PrepareMemoryWith(advice, area.Data(), area.Size());
            for (size_t i = 0; i < bytes; i += 4093)
                ASSERT_EQ(area.Data()[i], static_cast<unsigned char>(i / 4093 + 1)) << bytes << " advice " << advice;
            PrepareMemory(area.Data(), area.Size());
            area.Data()[bytes - 1] = 7;
            EXPECT_EQ(area.Data()[bytes - 1], 7);
        }
    }
}

}  // namespace
