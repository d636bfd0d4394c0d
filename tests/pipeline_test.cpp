// What spans programs: the sample pipeline (sparse books -> patchrow -> rankfile
// /T -> gridleaf pages), and the wildcard patterns two programs share.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cmdline.h"
#include "gridleaf.h"
#include "patchrow.h"
#include "rankfile.h"
#include "testing.h"

namespace fs = std::filesystem;

namespace {

// These are the pages the sample run must write, each compared with the file of the same name
// under tests/golden; the test also checks that a fifth page is absent.
const char* const kPages[] = {"books.htm", "books2.htm", "books3.htm", "books4.htm"};

// Binary mode keeps CR bytes, and a file that cannot be opened reads as an empty string.
std::string Slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// This is a fixed clock for the in-process gridleaf run. tm_wday is set by hand, since nothing
// here normalizes the struct.
std::tm FixedTime() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 4;
    t.tm_wday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    return t;
}

// Runs in a fresh folder holding copies of the sample files; names stay relative,
// since an argument starting with / is an option.
class PipelineTest : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX in place. The old directory is saved before changing into the
    // new one, so TearDown can return to it.
    void SetUp() override {
        char name[] = "/tmp/kesto_pipeXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        old = fs::current_path();
        fs::copy_file(fs::path(SOURCE_DIR) / "examples/books.txt", dir / "books.txt");
        fs::copy_file(fs::path(SOURCE_DIR) / "examples/page.htm", dir / "page.htm");
        fs::current_path(dir);
    }
    // Leaving the folder before removing it keeps the process from sitting in a deleted directory.
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    fs::path dir, old;
};

// The same three command lines serve the in-process and the executable runs, so both must write
// identical pages.
const char kPatchrowArgs[] = "/F books.txt Author Title Year Format";
const char kRankfileArgs[] = "/F /T Author Title";
const char kGridleafArgs[] = "/F /JAuthor /R12 /Obooks /Tpage.htm";

TEST_F(PipelineTest, PagesMatchGoldenFiles) {
    RunResult sparse = RunInProcess(RunPatchrow, kPatchrowArgs);
    ASSERT_EQ(sparse.status, 0) << sparse.err;
    RunResult sorted = RunInProcess(RunRankfile, kRankfileArgs, sparse.out);
    ASSERT_EQ(sorted.status, 0) << sorted.err;

    std::istringstream in(sorted.out);
    std::ostringstream out, err;
    // gridleaf is called directly so it can be given FixedTime, and SplitCommandLine splits the
    // arguments as the executables receive them. The pages go to files, so standard output stays
    // empty.
    ASSERT_EQ(RunGridleaf(SplitCommandLine(kGridleafArgs), in, out, err, FixedTime()), 0) << err.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(fs::exists("books5.htm"));
    for (const char* pPage : kPages)
        EXPECT_EQ(Slurp(pPage), Slurp(fs::path(SOURCE_DIR) / "tests/golden" / pPage)) << pPage;
}

TEST_F(PipelineTest, ExecutablesGiveTheSamePages) {
    RunResult sparse = RunExecutable(PATCHROW_EXE, kPatchrowArgs);
    ASSERT_EQ(sparse.status, 0);
    RunResult sorted = RunExecutable(RANKFILE_EXE, kRankfileArgs, sparse.out);
    ASSERT_EQ(sorted.status, 0);
    RunResult pages = RunExecutable(GRIDLEAF_EXE, kGridleafArgs, sorted.out);
    ASSERT_EQ(pages.status, 0) << pages.err;
    // Both streams must be empty, because the pages go only to files.
    EXPECT_EQ(pages.out + pages.err, "");
    // Only the clock differs from the golden pages.
    const std::regex date("[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\r\n");
    for (const char* pPage : kPages) {
        // Each timestamp line is overwritten with the text FixedTime yields, which is what the
        // golden pages hold.
        std::string text = std::regex_replace(Slurp(pPage), date, "Fri Dec 04 09:07:03 2026\r\n");
        EXPECT_EQ(text, Slurp(fs::path(SOURCE_DIR) / "tests/golden" / pPage)) << pPage;
    }
}

// With --lf on its last program a pipeline writes what it writes through
// tr -d '\r', messages included.
TEST_F(PipelineTest, LfOnTheLastProgramIsTrDroppingCr) {
    // books is the sample pipeline up to the sorted output, ending in a pipe into the program
    // under test.
    const std::string books = std::string(PATCHROW_EXE) + " /F books.txt Author Title Year Format | " + RANKFILE_EXE +
                              " /F /T Author Title | ";
    const struct {
        std::string before;  // the pipeline before the last program
        const char* pExecutable;
        const char* pArgs;  // --lf goes first
    } cases[] = {
        {books, COLDEAL_EXE, "/F Title Author"},
        {books, COLDEAL_EXE, "/F Nosuchfield"},
        {books, ROWHOUND_EXE, "/F /P Format \"*back\""},
        {books, ROWHOUND_EXE, "/X"},
        {books, RANKFILE_EXE, "/F Year"},
        {books, SPLAYROW_EXE, "/F \"/D \" Title"},
        {books, CELLPRESS_EXE, "/F Year \"(%s)\""},
        {books, WORDMILL_EXE, "/F Format /L Paperback PB"},
        {books, WORDMILL_EXE, "/W /L and \"\\n\""},         // a line end the replacement writes
        {"printf 'a\\tb\\nc' | ", WORDMILL_EXE, "/L c d"},  // whole lines: no line end where none was
        {books, GRIDLEAF_EXE, "/F /JAuthor /R4 /ATOP"},
        {books, GRIDLEAF_EXE, "/F /JAuthor /Tnosuchfile"},
        {"", PATCHROW_EXE, "/F books.txt Title Year"},
        {"", PATCHROW_EXE, "/F"},
        {books, COLDEAL_EXE, "/?"},
    };
    // Each case runs twice through /bin/sh: once with --lf, and once unchanged with CR removed by
    // tr. 2>&1 puts messages into the compared stream, so failing cases such as /X, a missing
    // field and a missing template are compared too.
    for (const auto& c : cases) {
        const std::string last = std::string(c.pExecutable) + " " + c.pArgs;
        const std::string lf = c.before + std::string(c.pExecutable) + " --lf " + c.pArgs + " 2>&1";
        const std::string dropped = c.before + last + " 2>&1 | tr -d '\\r'";
        RunResult withLf = RunExecutable("/bin/sh", Arguments{"-c", lf});
        RunResult throughTr = RunExecutable("/bin/sh", Arguments{"-c", dropped});
        EXPECT_EQ(withLf.out, throughTr.out) << lf;
        // Requiring a non-empty result keeps two empty outputs, such as from a shell error, from
        // passing.
        EXPECT_NE(withLf.out, "") << lf;
        EXPECT_EQ(withLf.out.find('\r'), std::string::npos) << lf;
    }
    // A CR the command line puts in the text is no line end: it stays.
    RunResult r = RunExecutable(WORDMILL_EXE, Arguments{"--lf", "/S", "/L", "a", "\\r"}, "xa\nya");
    // Line "xa" becomes x and a CR, followed by the LF line end. The last line "ya" had no line
    // end, so y and the CR end the output.
    EXPECT_EQ(r.out, "x\r\ny\r");
    r = RunExecutable(CELLPRESS_EXE, Arguments{"--lf", "1", "%s\r"}, "x\n");
    // The CR comes from the format and lands before the LF line end.
    EXPECT_EQ(r.out, "x\r\n");
}

TEST_F(PipelineTest, LfPagesAreThePagesWithoutCr) {
    RunResult sparse = RunExecutable(PATCHROW_EXE, kPatchrowArgs);
    ASSERT_EQ(sparse.status, 0);
    RunResult sorted = RunExecutable(RANKFILE_EXE, kRankfileArgs, sparse.out);
    ASSERT_EQ(sorted.status, 0);
    // Here --lf follows the other options rather than leading them.
    RunResult pages = RunExecutable(GRIDLEAF_EXE, std::string(kGridleafArgs) + " --lf", sorted.out);
    ASSERT_EQ(pages.status, 0) << pages.err;
    EXPECT_EQ(pages.out + pages.err, "");
    const std::regex date("[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n");
    for (const char* pPage : kPages) {
        std::string text = std::regex_replace(Slurp(pPage), date, "Fri Dec 04 09:07:03 2026\n");
        std::string golden = Slurp(fs::path(SOURCE_DIR) / "tests/golden" / pPage);
        // The golden pages with every CR removed are what --lf must write.
        golden.erase(std::remove(golden.begin(), golden.end(), '\r'), golden.end());
        EXPECT_EQ(text, golden) << pPage;
    }
}

// ROWHOUND /P and WORDMILL /P read a pattern by one rule: the texts ROWHOUND
// selects are the ones WORDMILL replaces.
TEST(WildcardPatterns, RowhoundAndWordmillAgree) {
    // fMatch says whether pattern matches the whole of text.
    struct Case {
        const char* pattern;
        const char* text;
        bool fMatch;
    };
    // Matching ignores ASCII case, as "X?Z" against "xyz" shows, but in these cases bytes above
    // 0x7F match only themselves. An empty pattern matches only empty text.
    const Case cases[] = {
        {"a*", "ABC", true},       {"*s", "Bass", true},     {"a*b*c", "aXXbYYc", true},
        {"?", "", false},          {"*", "", true},          {"", "", true},
        {"", "a", false},          {"*?", "ab", true},       {"**x", "x", true},
        {"*a*a", "a", false},      {"ab*b", "ab", false},    {"*b*c", "abxbc", true},
        {"a?", "a", false},        {"X?Z", "xyz", true},     {"h*o*d", "Hello World", true},
        {"\xe9*", "\xc9t", false}, {"\xe9*", "\xe9t", true}, {"*A*", "banana", true},
    };
    for (const Case& c : cases) {
        // Input lines end in LF, and both programs write CRLF.
        const std::string input = std::string(c.text) + "\n";
        const std::string line = std::string(c.text) + "\r\n";
        // Field 1 is the whole line, since the line holds no tab.
        RunResult found = RunExecutable(ROWHOUND_EXE, Arguments{"/P", "1", c.pattern}, input);
        EXPECT_EQ(found.out, c.fMatch ? line : "") << c.pattern << " / " << c.text;
        // The replacement <\0> wraps the whole matched text, so a match shows as <text> and a miss
        // as the unchanged line.
        RunResult translated = RunExecutable(WORDMILL_EXE, Arguments{"/P", "1", "/L", c.pattern, "<\\0>"}, input);
        EXPECT_EQ(translated.out, c.fMatch ? "<" + std::string(c.text) + ">\r\n" : line)
            << c.pattern << " / " << c.text;
    }
}

}  // namespace
