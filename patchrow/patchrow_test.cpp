/*
 * Runs PATCHROW in process on small files written to a fresh temporary folder and compares what it
 * writes, case by case: records and field names, defaults and sticky fields, the field list from
 * the file, odd files, long lines, read and write failures, the cap on fields and random bytes.
 * With the executable built, it also checks real runs, one of them reading a pipe twice.
 */
#include "patchrow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "cases.h"
#include "testing.h"

namespace {

// Expected help screen, read with Golden.
const std::string kHelp = Golden("patchrow/help.txt");

// The line the executable adds after a command-line error, as the missing-file case expects.
const char* const kHelpPointer = "Type \"PATCHROW /?\" for help.\n";

struct ConversionCase {
    const char* pWhat;
    std::string text;
    const char* pOptions;
    const char* pFields;
    std::string out;
};

// Runs inside a fresh temporary folder: file names that start with / read as
// options, so the tests name their files relative to it.
class Patchrow : public ::testing::Test {
protected:
    void SetUp() override { folder.Enter(); }
    static void Write(const std::string& name, const std::string& text) {
        std::ofstream file(name, std::ios::binary);
        file << text;
    }
    // Writes text to db.txt and runs PATCHROW with the arguments before and after the file name.
    static RunResult Convert(const std::string& text, const std::string& options = "", const std::string& fields = "") {
        Write("db.txt", text);
        // Options go before the file name and fields after it, since PATCHROW takes its first
        // positional argument as the file.
        return RunInProcess(RunPatchrow, options + " db.txt " + fields);
    }

    static void Check(const std::vector<ConversionCase>& cases) {
        for (const ConversionCase& c : cases) {
            ExpectWrites(Convert(c.text, c.pOptions, c.pFields), c.out, c.pWhat);
        }
    }

    TempFolder folder;
};

// In the first case Year and Title make the table; the second record has no Year, so its row
// starts with an empty cell, and Author, outside the table, is dropped.
TEST_F(Patchrow, RecordsAndFieldNames) {
    // " A" and "A " are names of their own, so neither fills A and only B's 3 shows, after an
    // empty A cell; "B\0: 2" reads as the field-list line "B", so B stays empty there.
    Check({
        {"fields from the command line, in their order; absent ones empty",
         "Title: Emma\nAuthor: Austen\nYear: 1815\n\nAuthor: Eliot\nTitle: Middlemarch\n", "/F", "Year Title",
         "Year\tTitle\n1815\tEmma\n\tMiddlemarch\n"},
        {"names match ignoring case; the heading keeps the command line's spelling",
         "TITLE: a\n\ntitle: b\n\ntItLe:c\n", "/F", "title", "title\na\nb\nc\n"},
        {"several blank lines and colon-only lines write nothing more", "\n\nA: 1\n\n\n:\n::\nA: 2\n\n\n", "", "A",
         "1\n2\n"},
        {"a record with only unknown fields or only defaults writes nothing", "B: 1\n\n:A: d\n\nA: 2\n", "", "A",
         "2\n"},
        {"a name given twice gets a second, always empty column", "A: 1\nB: 2\n", "/F", "A B a", "A\tB\ta\n1\t2\t\n"},
        {"a field given twice in a record keeps the later value", "A: 1\nA: 2\n\nA: 3\n", "", "A", "2\n3\n"},
        {"the last record is written without a closing blank line or line end", "A: 1\n\nA: 2", "", "A", "1\n2\n"},
        {"blanks around the name make another name", " A: 1\nA : 2\nB: 3\n", "", "A B", "\t3\n"},
        {"the value keeps inner and trailing blanks and later colons", "Time:\t \t12:30 : x  \n", "", "time",
         "12:30 : x  \n"},
        {"a value of blanks only is an empty value", "A:   \n", "/F", "A B", "A\tB\n\t\n"},
        {"a line of blanks does not end a record", "A: 1\n   \nB: 2\n", "", "A B", "1\t2\n"},
        {"comments are ignored wherever they stand", "#A: 0\nA: 1\n# x\nB: 2\n#\n\n", "", "A B", "1\t2\n"},
        {"leading colons before a data value make a default-value line", "::A: d\nB: 1\n\nA: 2\n", "", "A B",
         "d\t1\n2\t\n"},
        {"CR LF line ends read as LF; a CR inside a value vanishes", "A: 1\r\nB: x\ry\r\n\r\nA: 2\r\n", "", "A B",
         "1\txy\n2\t\n"},
        {"Ctrl-Z ends the file", "A: 1\n\nA: 2\x1a\n\nA: 3\n", "", "A", "1\n2\n"},
        {"a NUL ends the line", std::string("A: 1\0xyz\nB\0: 2\n", 15), "", "A B", "1\t\n"},
        {"a line feed inside a command-line name goes out as a line end", "A: 1\n", "/F", "x\ny", "x\ny\n"},
        {"bytes 128-255 are names and values of their own", "\xe9t\xe9: \xff\n\xc9T\xc9: x\n", "/F", "\xe9T\xe9",
         "\xe9T\xe9\n\xff\n"},
    });
}

// In the sticky case the rows are 1 with the default none, 2 with b, 3 with b again as B sticks,
// an empty A beside c for a record of B alone, and 4 with c; the blank B value of the second case
// is data, so it shows as empty over the default.
TEST_F(Patchrow, DefaultsAndStickyFields) {
    Check({
        {"a default fills absent fields from the record it is read in", "A: 1\n\nA: 2\n:B: none\n\nA: 3\n", "", "A B",
         "1\t\n2\tnone\n3\tnone\n"},
        {"a blank data value stays empty even with a default", ":B: none\nA: 1\nB:  \n", "", "A B", "1\t\n"},
        {"a later default replaces the earlier one", ":B: x\nA: 1\n\n:B: y\nA: 2\n", "", "A B", "1\tx\n2\ty\n"},
        {"a sticky field keeps its value until a new one; before it, the default",
         ":B\n:B: none\nA: 1\n\nA: 2\nB: b\n\nA: 3\n\nB: c\n\nA: 4\n", "", "A B", "1\tnone\n2\tb\n3\tb\n\tc\n4\tc\n"},
        {"a sticky value alone does not make a record", ":A\nA: 1\n\n\nB: 2\n", "", "A", "1\n"},
        {"definitions for fields outside the table are ignored", ":C: z\n:C\nA: 1\nC: 3\n", "", "A", "1\n"},
        {"defaults and stickiness apply to the last record at end of file", "A: 1\n:B: d\n:A", "", "A B", "1\td\n"},
    });
}

// In the /A case the table is Z, A, b, D, C: the comment adds nothing and "B: 3" finds "b"; the
// second row has z by default, A empty as A is not sticky, and 3 under b.
TEST_F(Patchrow, FieldListFromTheFile) {
    // "Author:" is a field-list line and TITLE repeats Title, so the table is Author and Title;
    // ":Year: 0" names no column.
    Check({
        {"field-list lines give the table in file order; a colon behind the name changes nothing",
         "Author:\nTitle\n:Year: 0\nTITLE\n\nTitle: t\nAuthor: a\nYear: 9\n", "/F", "", "Author\tTitle\na\tt\n"},
        {"a field-list line inside the data still counts, from the first pass", "A: 1\nB: 2\n\nB\nA: 3\n", "/F", "",
         "B\n2\n"},
        {"data lines alone give an empty table: no output", "A: 1\n\nA: 2\n", "", "", ""},
        {"data lines alone with /F: one empty heading line", "A: 1\n\nA: 2\n", "/F", "", "\n"},
        {"/A takes every name in order of first use, from lines of every kind",
         ":Z: z\nA: 1\n#C: 0\nb: 2\n\n:D\nB: 3\nC\n", "/F /A", "", "Z\tA\tb\tD\tC\nz\t1\t2\t\t\nz\t\t3\t\t\n"},
        {"/A puts the command-line fields first", "A: 1\nB: 2\nC: 3\n", "/AF", "c x", "c\tx\tA\tB\n3\t\t1\t2\n"},
    });
}

// "  A: 1" names "  A", ":: B: 2" is a default for " B", and ":::" is colons only, a record end,
// which writes the row of 1 and the default 2.
TEST_F(Patchrow, BadFiles) {
    Check({
        {"empty file", "", "/F", "", "\n"},
        {"empty file with fields", "", "/F", "A", "A\n"},
        {"blank lines only", "\n\n\n\n", "/A", "", ""},
        {"comments only", "# a\n#b: c\n", "/F", "", "\n"},
        {"field lists only", "A\nB\n\nC\n", "/F", "", "A\tB\tC\n"},
        {"name with leading blanks and colons", "  A: 1\n:: B: 2\n:::\n", "/A /F", "", "  A\t B\n1\t2\n"},
    });
}

// The first three lines are 254, 255 and 256 characters long counting "A: ", around the length the
// help screen names; each must stay one line in its own record.
TEST_F(Patchrow, LinesAreReadWholeAtAnyLength) {
    auto v = [](size_t n) { return std::string(n, 'v'); };
    Check({
        {"a line of 254 characters", "A: " + v(251) + "\nB: 1\n", "", "A B", v(251) + "\t1\n"},
        {"a line of 255 characters keeps its record together", "A: " + v(252) + "\nB: 1\n", "", "A B",
         v(252) + "\t1\n"},
        {"a line of 256 characters", "A: " + v(253) + "\nB: 1\n\nA: 2\n", "", "A B", v(253) + "\t1\n2\t\n"},
        {"a line of 20,000 characters", "A: " + v(19997) + "\r\nB: 1\r\n", "", "A B", v(19997) + "\t1\n"},
        {"a long last line without a line end", "B: 1\nA: " + v(19997), "", "A B", v(19997) + "\t1\n"},
        {"a colon far into a long value stays in the value", "Title: " + v(248) + "Author: b\n", "", "Title Author",
         v(248) + "Author: b\t\n"},
        {"a long comment line is one comment", "#" + std::string(254, 'c') + "B: 9\nA: 1\n", "", "A B", "1\t\n"},
        {"a long default value", ":B: " + v(300) + "\nA: 1\n", "", "A B", "1\t" + v(300) + "\n"},
        {"a long field-list line is one name", std::string(300, 'n') + "\n\n" + std::string(300, 'N') + ": x\n", "/F",
         "", std::string(300, 'n') + "\nx\n"},
        {"/A with a long value makes no column of its tail", "A: " + v(252) + "Tail: y\nB: 2\n", "/A /F", "",
         "A\tB\n" + v(252) + "Tail: y\t2\n"},
        {"a NUL in a long line ends its text; the line ends at its line end",
         "A: " + v(300) + std::string(1, '\0') + std::string(300, 'w') + "B: 2\nB: 1\n", "", "A B", v(300) + "\t1\n"},
    });
}

TEST_F(Patchrow, ReadErrorIsReported) {
    // Opening /proc/self/mem works; reading its first page fails. A name that
    // starts with / would read as an option, so it is reached from the test folder.
    const std::string name =
        std::filesystem::path("/proc/self/mem").lexically_relative(std::filesystem::current_path()).string();
    if (access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc";
    const std::string message = Crlf("Can't read file \"" + name + "\".\n");
    struct Case {
        std::string args;
        std::string out;
    };
    // Without fields the read fails while the table is built, before any heading; with fields A
    // and B the heading is written first and the failure comes in the conversion pass; /A always
    // builds the table, so again no heading.
    const Case cases[] = {
        {"/F " + name, ""},                 // while collecting the field list
        {"/F " + name + " A B", "A\tB\n"},  // while converting, after the heading
        {"/A " + name + " A", ""},
    };
    for (const Case& c : cases) {
        RunResult r = RunInProcess(RunPatchrow, c.args);
        EXPECT_EQ(r.out, Crlf(c.out)) << c.args;
        EXPECT_EQ(r.err, message) << c.args;
        EXPECT_EQ(r.status, 1) << c.args;
    }
#ifdef PATCHROW_EXE
    RunResult r = RunExecutable(PATCHROW_EXE, "/F " + name + " A B");
    EXPECT_EQ(r.out, Crlf("A\tB\n"));
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.status, 1);
#endif
}

// 120 fields reach the table three ways, from the command line, with /A and from field-list lines;
// each time the expected heading and row stop at f100.
TEST_F(Patchrow, HundredFieldsAtMost) {
    std::string args, text, heading, record;
    for (int i = 1; i <= 120; ++i) {
        std::string name = "f" + std::to_string(i);
        args += name + " ";
        text += name + ": " + std::to_string(i) + "\n";
        if (i <= 100) {
            heading += (i > 1 ? "\t" : "") + name;
            record += (i > 1 ? "\t" : "") + std::to_string(i);
        }
    }
    std::string expected = Crlf(heading + "\n" + record + "\n");
    EXPECT_EQ(Convert(text, "/F", args).out, expected);
    EXPECT_EQ(Convert(text, "/F /A", "").out, expected);
    std::string list;
    for (int i = 1; i <= 120; ++i) list += "f" + std::to_string(i) + "\n";
    // The field list and a blank line come before the record, so the first pass builds the table
    // from the list.
    EXPECT_EQ(Convert(list + "\n" + text, "/F", "").out, expected);
}

TEST_F(Patchrow, WriteFailureIsReportedMidFile) {
    std::string text;
    // Fifty thousand one-field records, so the writing goes on through the whole file.
    for (int i = 0; i < 50000; ++i) text += "A: " + std::to_string(i) + "\n\n";
    Write("db.txt", text);
    RunResult r = RunWithFailingOutput(RunPatchrow, "/F db.txt", "");
    EXPECT_EQ(r.err, "Can't write to standard output.\r\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Patchrow, ArbitraryBytesDoNotHurt) {
    // A fixed seed gives every run the same texts.
    std::mt19937 random(7);
    const std::pair<const char*, const char*> argumentSets[] = {
        {"/F", ""}, {"/A /F", ""}, {"/F", "A B c"}, {"/A", "x"}};
    for (int round = 0; round < 200; ++round) {
        std::string text(random() % 3000, '\0');
        for (char& c : text) {
            unsigned r = random() % 16;
            // Of 16 draws, 3 give a colon, 2 a line feed and 1 a space, so names, values and
            // record ends turn up often; the rest are any byte.
            c = r < 3 ? ':' : r < 5 ? '\n' : r < 6 ? ' ' : static_cast<char>(random() % 256);
        }
        for (const auto& [pOptions, pFields] : argumentSets) {
            RunResult r = Convert(text, pOptions, pFields);
            // Whatever the bytes, each run succeeds and writes no error.
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
        }
    }
}

#ifdef PATCHROW_EXE
TEST_F(Patchrow, Executable) {
    // Title and Author are listed, Publisher has a default and Author is sticky, so Persuasion
    // keeps Jane Austen and both rows show Unknown.
    Write("books.txt",
          "# two books\nTitle\nAuthor\n:Publisher: Unknown\n:Author\n\n"
          "Title: Emma\nAuthor: Jane Austen\nYear: 1815\n\nTitle: Persuasion\n");
    RunResult r = RunExecutable(PATCHROW_EXE, "/F books.txt Title Author Publisher");
    EXPECT_EQ(r.out, Crlf("Title\tAuthor\tPublisher\nEmma\tJane Austen\tUnknown\n"
                          "Persuasion\tJane Austen\tUnknown\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // Without fields the table is the file's own list, Title and Author.
    r = RunExecutable(PATCHROW_EXE, "/F books.txt");
    EXPECT_EQ(r.out, Crlf("Title\tAuthor\nEmma\tJane Austen\nPersuasion\tJane Austen\n"));

    r = RunExecutable(PATCHROW_EXE, "");
    EXPECT_EQ(r.out, Crlf(kHelp));
    EXPECT_EQ(r.status, 0);

    r = RunExecutable(PATCHROW_EXE, "/F nothere.txt");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Crlf(std::string("Can't open file \"nothere.txt\".\n") + kHelpPointer));
    EXPECT_EQ(r.status, 1);

    // Output to /dev/full fails on writing.
    r = RunExecutable(PATCHROW_EXE, "/F books.txt", "", "/dev/full");
    EXPECT_EQ(r.err, "Can't write to standard output.\r\n");
    EXPECT_EQ(r.status, 1);
}

// A file that cannot be rewound (here a pipe) is still read twice, long lines
// and all.
TEST_F(Patchrow, ExecutableReadsAPipeTwice) {
    const std::string longTitle(20000, 't');
    // cat makes standard input a pipe, "$0" is the executable, and dev/stdin is named from / since
    // a leading slash would read as an option; the pipe is read once for the table of Title and
    // Year and again, from the kept copy, for the rows.
    RunResult r =
        RunExecutable("/bin/sh", Arguments{"-c", "cd / && cat | \"$0\" /F dev/stdin", PATCHROW_EXE},
                      "Title\n:Year: ?\nYear\n\nTitle: a\n\nTitle: b\nYear: 1\n\nTitle: " + longTitle + "\nYear: 2\n");
    EXPECT_EQ(r.out, Crlf("Title\tYear\na\t?\nb\t1\n" + longTitle + "\t2\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}
#endif

}  // namespace
