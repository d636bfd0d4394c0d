#include "wordmill.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cases.h"
#include "cmdline.h"
#include "testing.h"
#include "translate.h"

namespace {

const char kPointer[] = "Type \"WORDMILL /?\" for help.\n";

const std::string kHelp = Golden("wordmill/help.txt");

RunResult Wordmill(const std::string& commandLine, const std::string& input = "") {
    return RunInProcess(RunWordmill, commandLine, input);
}

// A database file in a fresh temporary folder, removed with the fixture.
class WordmillFiles : public ::testing::Test {
protected:
    std::string File(const std::string& name, const std::string& content) { return folder.Write(name, content); }
    TempFolder folder;
};

struct TranslateCase {
    const char* pCommandLine;
    const char* pInput;
    const char* pOutput;  // LF line ends; written as CR LF
};

void PrintTo(const TranslateCase& c, std::ostream* pOut) {
    *pOut << "wordmill " << c.pCommandLine << " on " << Shown(c.pInput) << " writes " << Shown(c.pOutput);
}

class Translating : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(Translating, WritesTheTranslation) {
    const TranslateCase& c = GetParam();
    ExpectWrites(Wordmill(c.pCommandLine, c.pInput), c.pOutput, c.pCommandLine);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLinePair, Translating,
    ::testing::Values(
        // Whole-line mode: the whole line must equal the search text; line ends only where they were.
        TranslateCase{"/L cat dog", "Cat\ncat x\nCAT", "dog\ncat x\ndog"},
        TranslateCase{"/L \"\" empty", "\n\nx\n", "empty\nempty\nx\n"},
        TranslateCase{"/S /L a b", "a\tab\r\nAa", "b\tbb\nAb"},
        TranslateCase{"/W /L cat dog", "cat catalog cat.\n", "dog catalog dog.\n"},
        TranslateCase{"/S /L cat dog", "cat catalog cat.\n", "dog dogalog dog.\n"},
        TranslateCase{"/S /L \"\" x", "abc\n", "abc\n"},
        TranslateCase{"/P /L h*o*d \\2-\\1", "Hello World\nhold\nno\n", " Worl-ell\nl-\nno\n"},
        TranslateCase{"/P /L a* *", "aaab\n", "aab\n"}, TranslateCase{"/P3 /L a* *", "aaab\n", "b\n"},
        TranslateCase{"/P0 /L a* *", "aaab\n", "aab\n"},
        // A count too large for the integer is the largest count, not a wrapped one.
        TranslateCase{"/P4294967297 /L a* *", "aaaab\n", "b\n"},
        TranslateCase{"/P99999999999999999999 /L a* *", "aab\n", "b\n"},
        TranslateCase{"/P3 /L * x*", "abc\n", "xxxabc\n"}, TranslateCase{"/P /L * [\\k]", "x\n", "[\\]\n"},
        TranslateCase{"/P /L * [\\\\n]", "x\n", "[\\n]\n"},
        TranslateCase{"/L \\s[\\q]\\s \\g", "\xff [\"] \n [\"] \n", "\xff [\"] \n>\n"},
        // Field mode: only the selected fields, every record ends with a line end.
        TranslateCase{"1 /L a b", "a\tA\nx", "b\tA\nx\n"}, TranslateCase{"2 1 2 /L a b", "a\ta\ta\n", "b\tb\ta\n"},
        TranslateCase{"3 /L a b", "a\ta\n", "a\ta\n"}, TranslateCase{"1 /L \"\" E", "\n\tx\n", "E\nE\tx\n"},
        TranslateCase{"33 40 /L a b", "a\ta\n", "a\ta\n"},
        TranslateCase{
            "32 /L a b",
            "a\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\n",
            "a\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\tb\ta\n"},
        TranslateCase{"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 /L a b",
                      "a\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\ta\n",
                      "b\tb\tb\tb\tb\tb\tb\tb\tb\tb\tb\tb\tb\tb\tb\tb\tb\tb\tb\tb\ta\ta\n"},
        TranslateCase{"/F name /L a b", "x\tName\na\ta\n", "x\tName\na\tb\n"},
        // Everything after /L is a parameter; a bare - does nothing.
        TranslateCase{"- /L /? -x", "/?\n", "-x\n"}, TranslateCase{"/L a\\nb z", "a\nb\n", "a\nb\n"},
        TranslateCase{"/S /L b x\\ny", "abc\n", "ax\nyc\n"}, TranslateCase{"2 /L b x\\ny", "a\tb\n", "a\tx\ny\n"}),
    [](const ::testing::TestParamInfo<TranslateCase>& caseInfo) {
        return CaseNameOf(caseInfo.index, caseInfo.param.pCommandLine);
    });

TEST(WordmillTitle, EmptyInputWithNumberedField) {
    RunResult r = Wordmill("/F 1 /L a b", "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    r = Wordmill("/F name /L a b", "");
    EXPECT_EQ(r.err, Crlf(std::string("Field name \"name\" does not exist.\n") + kPointer));
}

TEST(WordmillTitle, TitleLineWrittenBeforeNameError) {
    RunResult r = Wordmill("/F first second /L a b", "x\ty\na\n");
    EXPECT_EQ(r.out, "x\ty\r\n");
    EXPECT_EQ(r.err, Crlf(std::string("Field name \"first\" does not exist.\n") + kPointer));
    EXPECT_EQ(r.status, 1);
}

TEST(WordmillPair, TabAndLineFeedStayInsideTheTexts) {
    RunResult r = RunInProcess(RunWordmill, Arguments{"/S", "/L", "a\tb", "x"}, "a\tb\tc\n");
    EXPECT_EQ(r.out, "x\tc\r\n");
    r = RunInProcess(RunWordmill, Arguments{"/L", "a\tb", "x\ty"}, "a\tb\nA\tB\n");
    EXPECT_EQ(r.out, "x\ty\r\nx\ty\r\n");
    r = RunInProcess(RunWordmill, Arguments{"1", "/L", "a", "one\\ntwo\tthree"}, "a\tz\n");
    EXPECT_EQ(r.out, "one\r\ntwo\tthree\tz\r\n");
}

TEST(WordmillLongLines, PiecesOfLongLines) {
    std::string line(25000, 'a');
    // Whole-line mode: each piece translated alone, joined again as one line.
    RunResult r = Wordmill("/S /L aaaa b", line + "\n");
    std::string piece1 = std::string(2500, 'b') + "a", piece3 = std::string(1249, 'b') + "aa";
    EXPECT_EQ(r.out, piece1 + piece1 + piece3 + "\r\n");
    // Field mode: each piece is a record of its own.
    r = Wordmill("1 /L x y", std::string(10001, 'x') + "\n" + std::string(10000, 'x') + "\n");
    EXPECT_EQ(r.out, std::string(10001, 'x') + "\r\n\r\n" + std::string(10000, 'x') + "\r\n");
    r = Wordmill("/L \"\" E", std::string(10001, 'x') + "\n");
    EXPECT_EQ(r.out, std::string(10001, 'x') + "E\r\n");
}

TEST(WordmillLongLines, PatternResultGrowsPastTheLineLimit) {
    std::string line(9990, 'q');
    RunResult r = Wordmill("/P /L * <*>0123456789<*>", line + "\n");
    EXPECT_EQ(r.out, "<" + line + ">0123456789<" + line + ">\r\n");
    r = Wordmill("1 /P2 /L * *0123456789", line + "\tz\n");
    EXPECT_EQ(r.out, line + "01234567890123456789\tz\r\n");
    EXPECT_EQ(r.status, 0);
}

// A large input is translated on every processor: a text that grows past the
// limit ends the output behind the record before it, whatever follows it.
TEST(WordmillLongLines, GrowthPastTheLimitEndsALargeInputWhereItStands) {
    std::string input, expected;
    for (int i = 0; i < 300000; ++i) {
        input += i == 150000 ? "zz\tQQQ\n" : i == 250000 ? "yy\tQQ\n" : "ab\tcd\n";
        if (i < 150000) expected += "ab\tcd\r\n";
    }
    const char kTooLong[] = "A pattern replacement made a text longer than 1048576 characters.\r\n";
    for (bool fExecutable : {false, true}) {
        RunResult r = fExecutable ? RunExecutable(WORDMILL_EXE, "2 /P999 /L Q* Q**", input)
                                  : Wordmill("2 /P999 /L Q* Q**", input);
        EXPECT_EQ(r.status, 1) << fExecutable;
        EXPECT_TRUE(r.out == expected) << fExecutable << " " << r.out.size() << " " << expected.size();
        EXPECT_EQ(r.err, kTooLong) << fExecutable;
    }
}

TEST(WordmillLongLines, HugeRepeatCountsFinish) {
#ifdef KESTO_THREAD_SANITIZED
    GTEST_SKIP() << "a billion steps on one thread: nothing for the thread sanitizer to see";
#endif
    // Growth without end is stopped and reported, never written cut short: by the
    // length limit when it grows fast, by the work limit when it grows slowly.
    const char kTooLong[] = "A pattern replacement made a text longer than 1048576 characters.\r\n";
    const char kTooMuchWork[] = "A pattern replacement needed more than 1073741824 steps.\r\n";
    const std::string slow = std::string(5000, 'a') + "b\n";
    const struct {
        const char* pCommandLine;
        std::string input;
        const char* pOutput;
        const char* pMessage;
    } cases[] = {
        {"/P2147483647 /L * x*", "abc\tdef\n", "", kTooMuchWork},
        {"/P99999999999 /L * **", "abc\tdef\n", "", kTooLong},
        // Nothing of the record whose translation failed goes out: not the
        // fields before it, nor one translated before it; the records before
        // it go out whole.
        {"2 /P999 /L * **", "abc\tdef\n", "", kTooLong},
        {"2 /P99999 /L * *x", "abc\tdef\n", "", kTooMuchWork},
        {"1 2 /P999 /L Q* Q**", "x\ty\nabc\tQQQ\n", "x\ty\r\n", kTooLong},
        {"3 1 /P999 /L Q* Q**", "a\tb\tc\nQ\tb\tQQ\n", "a\tb\tc\r\n", kTooLong},
        // Every step a slow match, the middle segment fitting only at the far end,
        // while the text grows by one character.
        {"/P2147483647 /L *aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab* x\\0", slow, "", kTooMuchWork},
    };
    for (const auto& c : cases) {
        RunResult r = Wordmill(c.pCommandLine, c.input);
        EXPECT_EQ(r.status, 1) << c.pCommandLine;
        EXPECT_EQ(r.out, c.pOutput) << c.pCommandLine;
        EXPECT_EQ(r.err, c.pMessage) << c.pCommandLine;
    }
    // Thousands of repeats on a short line finish: 17000 steps build 17001 characters.
    RunResult r = Wordmill("/P17000 /L * x*", "a\n");
    EXPECT_EQ(r.out, std::string(17000, 'x') + "a\r\n");
    EXPECT_EQ(r.status, 0);
    // Lines before the one that grew too long are written.
    r = Wordmill("/P99 /L *z *", "az\nabc\n" + std::string(600000, 'k') + "\n");
    EXPECT_EQ(r.out, "a\r\nabc\r\n" + std::string(600000, 'k') + "\r\n");
    // One replacement alone can pass the limit: 110 copies of a 10000-character line.
    r = Wordmill("/P /L * " + std::string(110, '*'), std::string(10000, 'k') + "\n");
    EXPECT_EQ(r.status, 1);
    r = Wordmill("/P /L * " + std::string(100, '*'), std::string(10000, 'k') + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), 1000002u);
    // 4294967295 is a huge count, not -1: the growth goes on until it is stopped.
    EXPECT_EQ(Wordmill("1 /P4294967295 /L * **", "abc\n").status, 1);
}

TEST(WordmillLongLines, SubstringStopsAtTheLineLimit) {
    RunResult r = Wordmill("/S /L a bb", std::string(9996, 'y') + "aaa");
    EXPECT_EQ(r.out, std::string(9996, 'y') + "bbbba");
    r = Wordmill("/S /L a bb", std::string(9998, 'y') + "aaa");
    EXPECT_EQ(r.out, std::string(9998, 'y') + "aaa");
}

TEST(WordmillBadInput, BinaryBytesAndNul) {
    // A line ends for translation at its first NUL; its line end stays.
    RunResult r = Wordmill("/L a x", std::string("a\0b\nc\x1a"
                                                 "a\n",
                                                 8));
    EXPECT_EQ(r.out, "x\r\nc");
    r = Wordmill("/S /L \xff \x80", std::string("\xff\x01\xff\0\xff\n", 6));
    EXPECT_EQ(r.out, "\x80\x01\x80\r\n");
    r = Wordmill("1 /P /L * [*]", std::string("\x80\0x\ty\n", 6));
    EXPECT_EQ(r.out, "[\x80]\r\n");
}

TEST(WordmillReadErrors, StandardInputAfterWhatWasRead) {
    const struct {
        const char* pCommandLine;
        const char* pInput;
        const char* pOutput;
    } cases[] = {
        // The line the error cut off is no record.
        {"/L a b", "a\nb", "b\r\n"},
        {"2 /L a b", "x\ta\ny", "x\tb\r\n"},
        // A title line cut short by the error: the error, not a missing name.
        {"/F name /L a b", "Na", ""},
    };
    for (const auto& c : cases) {
        RunResult r = RunWithFailingInput(RunWordmill, c.pCommandLine, c.pInput);
        EXPECT_EQ(r.out, c.pOutput) << c.pCommandLine;
        EXPECT_EQ(r.err, "Can't read from standard input.\r\n") << c.pCommandLine;
        EXPECT_EQ(r.status, 1) << c.pCommandLine;
    }
}

// /proc/self/mem opens as a file, and reading it from its start fails.
const char kUnreadable[] = "/proc/self/mem";

TEST(WordmillReadErrors, DatabaseThatFailsAfterOpening) {
    if (access(kUnreadable, R_OK) != 0) GTEST_SKIP() << kUnreadable << " is not there to fail";
    for (const char* pCommandLine : {"/T /proc/self/mem", "1 /TF /proc/self/mem", "/F 1 /S /T /proc/self/mem"}) {
        RunResult r = Wordmill(pCommandLine, "title\na\n");
        EXPECT_EQ(r.out, "") << pCommandLine;
        EXPECT_EQ(r.err, "Can't read file \"/proc/self/mem\".\r\n") << pCommandLine;
        EXPECT_EQ(r.status, 1) << pCommandLine;
    }
}

TEST_F(WordmillFiles, DatabaseOrderAndEntries) {
    std::string db = File("db.txt", "b\tsecond\nB\tignored\n\n   \tspaces\nA\tfirst\textra\r\nonly\n");
    const TranslateCase cases[] = {
        {"/T DB", "a\nb\n   \nonly\nnone\n", "first\nsecond\nspaces\n\nnone\n"},
        {"2 /T DB", "x\tB\n", "x\tsecond\n"},
        {"/T DB 2 1", "first\nSECOND\n", "A\nb\n"},
        {"/T DB 3 3", "extra\n", "extra\n"},
        {"/T DB -1 2", "B\n", "second\n"},  // a field number below 1 is field 1
        {"/S /T DB", "abB\n", "asecondignored\n"},
    };
    for (const TranslateCase& c : cases) {
        std::string commandLine = c.pCommandLine;
        commandLine.replace(commandLine.find("DB"), 2, db);
        RunResult r = Wordmill(commandLine, c.pInput);
        EXPECT_EQ(r.out, Crlf(c.pOutput)) << c.pCommandLine;
        EXPECT_EQ(r.err, "") << c.pCommandLine;
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(WordmillFiles, TitleLineOfTheDatabase) {
    std::string db = File("db.txt", "from\tto\tnote\nx\ty\tz\n");
    const TranslateCase cases[] = {
        {"/TF DB", "from\nx\n", "from\ny\n"},
        {"/Tf DB TO NOTE", "y\n", "z\n"},
        {"/T DB", "from\nx\n", "to\ny\n"},
        {"1 /FTF DB note from", "h\nz\n", "h\nx\n"},
    };
    for (const TranslateCase& c : cases) {
        std::string commandLine = c.pCommandLine;
        commandLine.replace(commandLine.find("DB"), 2, db);
        RunResult r = Wordmill(commandLine, c.pInput);
        EXPECT_EQ(r.out, Crlf(c.pOutput)) << c.pCommandLine;
        EXPECT_EQ(r.status, 0);
    }
    const std::pair<const char*, const char*> errors[] = {
        {"/T DB from", "from"},       // names need /TF
        {"/TF DB bad worse", "bad"},  // search field first
        {"/TF DB from worse", "worse"},
        {"bad /TF DB worse", "bad"},  // field list names before the database's
    };
    for (const auto& e : errors) {
        std::string commandLine = e.first;
        commandLine.replace(commandLine.find("DB"), 2, db);
        RunResult r = Wordmill(commandLine, "x\n");
        EXPECT_EQ(r.err, Crlf("Field name \"" + std::string(e.second) + "\" does not exist.\n" + kPointer)) << e.first;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(WordmillFiles, EmptyAndDegenerateDatabases) {
    std::string empty = File("empty.txt", "");
    std::string blank = File("blank.txt", "\n\r\n\n");
    std::string title = File("title.txt", "from\tto\n");
    std::string binary = File("binary.txt", std::string("\x01\xff\0zz\t\x80\n\x1a"
                                                        "a\tb\n",
                                                        13));
    for (const std::string& db : {empty, blank}) {
        RunResult r = Wordmill("/T " + db, "a\nb");
        EXPECT_EQ(r.out, "a\r\nb");
        r = Wordmill("1 /T " + db, "a\nb");
        EXPECT_EQ(r.out, "a\r\nb\r\n");
    }
    RunResult r = Wordmill("/TF " + title, "from\n");
    EXPECT_EQ(r.out, "from\r\n");
    r = Wordmill("/T " + binary, "\x01\xff\na\n");
    EXPECT_EQ(r.out, "\r\na\r\n");  // the entry ends at its NUL; nothing after Ctrl-Z is read
    r = Wordmill("/P /T " + title, "x\n");
    EXPECT_EQ(r.out, "x\r\n");
}

TEST_F(WordmillFiles, LongDatabaseLinesMakeOneEntryPerPiece) {
    std::string exact = File("exact.txt", std::string(10001, 'k') + "\n");
    std::string longer = File("longer.txt", std::string(10001, 'k') + std::string(3000, 'm') + "\tx\n");
    RunResult r = Wordmill("/S /T " + exact, "k\n");
    EXPECT_EQ(r.out, "k\r\n");
    r = Wordmill("/T " + longer, std::string(3000, 'm') + "\n");
    EXPECT_EQ(r.out, "x\r\n");
}

TEST_F(WordmillFiles, DatabaseReadBeforeInputAndIndexMatchesTableOrder) {
    std::string table;
    for (int i = 0; i < 5000; ++i) table += "key" + std::to_string(i % 1000) + "\tv" + std::to_string(i) + "\n";
    table += "KEY7\tlate\nNEW\tlast\n";
    std::string db = File("big.txt", table);
    RunResult r = Wordmill("1 /T " + db, "Key7\nkey999\nnew\nkey1000\n");
    EXPECT_EQ(r.out, "v7\r\nv999\r\nlast\r\nkey1000\r\n");
}

// A standard input that gives its text at most 700 bytes a read, as a pipe may.
class TricklingBuf : public std::streambuf {
public:
    explicit TricklingBuf(const std::string& input) : text(input) {}

protected:
    std::streamsize xsgetn(char* pS, std::streamsize n) override {
        const size_t take = std::min({text.size() - delivered, static_cast<size_t>(n), size_t{700}});
        text.copy(pS, take, delivered);
        delivered += take;
        return static_cast<std::streamsize>(take);
    }

private:
    std::string text;
    size_t delivered = 0;
};

RunResult WordmillUnder(const TestPlan& plan, bool fTrickling, const std::string& commandLine,
                        const std::string& input) {
    std::stringbuf whole(input, std::ios_base::in);
    TricklingBuf trickling(input);
    return RunOnInput(RunWordmill, SplitCommandLine(commandLine),
                      fTrickling ? static_cast<std::streambuf&>(trickling) : whole, plan);
}

// Exact lookups on one field hold a few records while the lookups behind them
// are under way. Beside the same lookups with a second field that nothing
// matches (another way through), on blocks shared by threads and on one thread
// reading the input whole or a few bytes at a time: records without the field,
// lines longer than a piece, NUL bytes, CR LF and a last line without its end.
TEST_F(WordmillFiles, ExactLookupsOfOneFieldMatchTheWayForSeveral) {
    std::string table;
    for (int i = 0; i < 400; ++i)
        table += (i % 3 ? "k" : "\xe9K") + std::to_string(i) + "\tv" + std::to_string(i) + "\n";
    table += "k7\tsecond\n\tempty\n";
    std::string db = File("table.txt", table);

    // Case folds a to z only: \xe9k0 is \xe9K0, \xc9k0 is not.
    const std::string start = "a\tb\tK7\tc\nx\ty\t\xe9k0\t\xc9k0\tz\n\t\t\n";
    const std::string startWritten = "a\tb\tv7\tc\r\nx\ty\tv0\t\xc9k0\tz\r\n\t\tempty\r\n";
    std::mt19937 random(11);
    std::string input = start;
    for (int line = 0; line < 3000; ++line) {
        const int fields = static_cast<int>(random() % 7);
        for (int f = 1; f <= fields; ++f) {
            if (f > 1) input += '\t';
            if (f == 3) {
                const int kind = static_cast<int>(random() % 8);
                const std::string number = std::to_string(random() % 500);
                input += kind == 0 ? "" : kind == 1 ? "K" + number : kind == 2 ? "\xc9k" + number : "k" + number;
            } else if (f == 2 && random() % 40 == 0) {
                input += std::string("a\0b", 3);
            } else if (f == 5) {
                input += "z" + std::to_string(random() % 100);
            } else {
                input += std::string(random() % 9, static_cast<char>('a' + random() % 26));
            }
        }
        if (random() % 97 == 0) input += std::string(12000, 'x') + "\tk5";
        input += random() % 5 ? "\n" : "\r\n";
    }
    input += "a\tb\tk9";

    TestPlan oneThread;
    oneThread.threads = 1;
    for (const TestPlan* pPlan : {&SmallPlan(), static_cast<const TestPlan*>(&oneThread)}) {
        for (bool fTrickling : {false, true}) {
            RunResult one = WordmillUnder(*pPlan, fTrickling, "3 /T " + db, input);
            RunResult two = WordmillUnder(*pPlan, fTrickling, "3 5 /T " + db, input);
            const std::string how = std::to_string(pPlan->threads) + (fTrickling ? " threads, trickling" : " threads");
            EXPECT_EQ(one.status, 0) << how;
            EXPECT_EQ(one.err, "") << how;
            EXPECT_EQ(FirstDifference(one.out, two.out), "") << how;
            EXPECT_GT(std::count(one.out.begin(), one.out.end(), 'v'), 1000) << how;
            EXPECT_EQ(one.out.substr(0, startWritten.size()), startWritten) << how;
        }
    }
}

TEST(WordmillExecutable, EndToEnd) {
    RunResult r =
        RunExecutable(WORDMILL_EXE, "/F Name /W /L \"the cat\" dog", "Id\tName\r\n1\tthe cat sat\n2\tthe cats\n");
    EXPECT_EQ(r.out, "Id\tName\r\n1\tdog sat\r\n2\tthe cats\r\n");
    // Digits are word characters; the underscore is not.
    r = RunExecutable(WORDMILL_EXE, "/W /L cat dog", "cat9 9cat cat_ cat\n");
    EXPECT_EQ(r.out, "cat9 9cat dog_ dog\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = RunExecutable(WORDMILL_EXE, "/P /L", "");
    EXPECT_EQ(r.err, Crlf(std::string("The translation text strings were not specified.\n") + kPointer));
    EXPECT_EQ(r.status, 1);
    r = RunExecutable(WORDMILL_EXE, "/?", "");
    EXPECT_EQ(r.out, Crlf(kHelp));
    r = RunExecutable(WORDMILL_EXE, "/L a b", std::string(30000, 'a'));
    EXPECT_EQ(r.out, std::string(30000, 'a'));
}

TEST(WordmillExecutable, ReadErrors) {
    for (const char* pStdinPath : {"/tmp", static_cast<const char*>(nullptr)}) {
        RunResult r = RunExecutableOnStdin(WORDMILL_EXE, "/L a b", pStdinPath);
        EXPECT_EQ(r.out, "") << (pStdinPath ? pStdinPath : "closed");
        EXPECT_EQ(r.err, "Can't read from standard input.\r\n") << (pStdinPath ? pStdinPath : "closed");
        EXPECT_EQ(r.status, 1) << (pStdinPath ? pStdinPath : "closed");
    }
    if (access(kUnreadable, R_OK) != 0) GTEST_SKIP() << kUnreadable << " is not there to fail";
    RunResult r = RunExecutable(WORDMILL_EXE, "/T /proc/self/mem", "a\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Can't read file \"/proc/self/mem\".\r\n");
    EXPECT_EQ(r.status, 1);
}

TEST(WordmillExecutable, FullDisk) {
    RunResult r = RunExecutable(WORDMILL_EXE, "/L a b", "a\n", "/dev/full");
    EXPECT_EQ(r.err, "Can't write to standard output.\r\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
