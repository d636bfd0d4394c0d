/*
 * Tests COLDEAL: table cases for numbers, names and title lines, the limit on listed fields, and
 * records too long for the writer's room. It also checks that separate runs don't share state, and
 * checks the executable's exact bytes and its behaviour on random input.
 */
#include "coldeal.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cases.h"
#include "testing.h"

namespace {

const std::string kHelpPointer = "Type \"COLDEAL /?\" for help.\n";

// A title line longer than the smallest storage a line gets: its fields are
// copied out of the title's own storage, past their ends.
const std::string kLongTitle = std::string(100, 'n') + "\t" + std::string(99, 'm');

// Numbers past the int range select no field and numbers below 1 select field 1, yet 0 alone is
// taken as a name. With several unknown names, the right-most is reported.
const RunCase kCases[] = {
    {"swap with missing field", "3 1", "a\tb\n", "\ta\n", "", 0},
    {"duplicate", "1 1", "x\ty\n", "x\tx\n", "", 0},
    {"empty line", "1 2", "\n", "\t\n", "", 0},
    {"drop fields", "2", "a\tb\tc\nd\te\tf\n", "b\ne\n", "", 0},
    {"below one is first", "\" -3\" +2", "a\tb\n", "a\tb\n", "", 0},
    {"huge numbers do not wrap", "4294967298 2 \" -4294967294\"", "a\tb\n", "\tb\ta\n", "", 0},
    {"largest int reads as empty", "2147483647 2147483648 1", "a\tb\n", "\t\ta\n", "", 0},
    {"high bytes", "2 1", "\x80\t\xff\xfe\n", "\xff\xfe\t\x80\n", "", 0},
    {"name without title", "date", "x\n", "", "Field name \"date\" does not exist.\n" + kHelpPointer, 1},
    {"zero is a name", "0", "x\n", "", "Field name \"0\" does not exist.\n" + kHelpPointer, 1},
    {"names by title", "/F amount date", "Date\tAmount\n1.1.\t5\n2.2.\t7\n", "Amount\tDate\n5\t1.1.\n7\t2.2.\n", "", 0},
    {"title normalised and mixed", "-f 2 DATE", "date\tx\r\n1\t2\n", "x\tdate\n2\t1\n", "", 0},
    {"right-most bad name", "/F nope 1 alsonot", "a\tb\n", "",
     "Field name \"alsonot\" does not exist.\n" + kHelpPointer, 1},
    {"title with empty input", "/F 2 1", "", "", "", 0},
    {"long title line", "/F 2 1", kLongTitle + "\na\tb\n",
     std::string(99, 'm') + "\t" + std::string(100, 'n') + "\nb\ta\n", "", 0},
    {"title with empty input and name", "/F a", "", "", "Field name \"a\" does not exist.\n" + kHelpPointer, 1},
    {"quoted name with space", "/F \"two words\"", "x\ttwo words\n1\t2\n", "two words\n2\n", "", 0},
    {"escaped quote in name", "/F \"say \\\"hi\\\"\"", "say \"hi\"\n1\n", "say \"hi\"\n1\n", "", 0},
    {"empty argument is a name", "\"\"", "a\n", "", "Field name \"\" does not exist.\n" + kHelpPointer, 1},
    {"empty argument found in title", "/F \"\" 1", "\tb\nc\td\n", "\t\nc\tc\n", "", 0},
};

TEST(Coldeal, Cases) { ExpectRunCases(RunColdeal, kCases); }

TEST(Coldeal, HundredFieldLimit) {
    std::string line, args;
    for (int i = 1; i <= 120; ++i) {
        line += (i > 1 ? "\t" : "") + std::to_string(i);
        args += std::to_string(i) + " ";
    }
    // Of 120 listed fields only the first 100 are kept, so the output stops at field 100.
    RunResult r = RunInProcess(RunColdeal, args, line + "\n");
    std::string expected;
    for (int i = 1; i <= 100; ++i) expected += (i > 1 ? "\t" : "") + std::to_string(i);
    EXPECT_EQ(r.out, Crlf(expected + "\n"));
}

// Records whose rearranged output does not fit the writer's room, on one thread
// and in blocks, against fields cut by hand: short records fit, long ones go
// field by field.
TEST(Coldeal, OutputPastTheWritersRoom) {
    std::string input, expected;
    // Each record becomes c, a, a, b, a. At n = 6600 the record holds 9903 bytes, so
    // WriteRearranged asks for about 5 × 9904 bytes, more than any room tried, and writes field by
    // field.
    for (size_t n : {0, 1, 30, 63, 64, 65, 100, 127, 128, 300, 1000, 3000, 6600}) {
        const std::string a(n, 'a'), b(n / 2, 'b');
        input += a + "\t" + b + "\tc\n";
        expected += "c\t" + a + "\t" + a + "\t" + b + "\t" + a + "\r\n";
    }
    for (size_t threads : {1, 2}) {
        // kLeastRoom, 256 and 5000 move the point where records stop fitting, on one thread and on
        // two.
        for (size_t room : {TextWriter::kLeastRoom, size_t{256}, size_t{5000}}) {
            TestPlan plan = SmallPlan();
            plan.threads = threads;
            plan.writerRoom = room;
            std::istringstream in(input);
            GivePlan(in, &plan);
            std::ostringstream out, err;
            EXPECT_EQ(RunColdeal({"3", "1", "1", "2", "1"}, in, out, err), 0);
            EXPECT_EQ(FirstDifference(out.str(), expected), "") << threads << " threads, room " << room;
        }
    }
}

TEST(Coldeal, RunsDoNotShareIdentifiers) {
    // A failed name lookup in one run must not haunt the next.
    EXPECT_EQ(RunInProcess(RunColdeal, "/F nope", "a\n").status, 1);
    // Run in the same process right after, a plain field number must give the one field.
    RunResult r = RunInProcess(RunColdeal, "1", "a\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a\r\n");
}

TEST(ColdealExecutable, ExactBytes) {
    // The input mixes CR LF and LF ends, and its last line has none. Every output line ends in CR
    // LF, and the missing third field of the last record comes out empty.
    RunResult r = RunExecutable(COLDEAL_EXE, "/F c a", "a\tb\tc\r\n1\t2\t3\n4\t5");
    EXPECT_EQ(r.out, "c\ta\r\n3\t1\r\n\t4\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // A number past the int range selects no field instead of wrapping to field 2.
    r = RunExecutable(COLDEAL_EXE, "4294967298 1", "a\tb\n");
    EXPECT_EQ(r.out, "\ta\r\n");
    EXPECT_EQ(r.status, 0);
}

TEST(ColdealExecutable, ArbitraryBytesDoNotCrash) {
    std::string input;
    unsigned state = 12345;
    for (int i = 0; i < 300000; ++i) {
        // A fixed linear congruential sequence gives the same 300000 bytes on every run; each byte
        // is taken from bits 16 up of the state.
        state = state * 1103515245u + 12345u;
        input += static_cast<char>(state >> 16);
    }
    // Field 300 lies past most records, so those records go through the slow path for missing
    // fields.
    RunResult r = RunExecutable(COLDEAL_EXE, "5 1 300 2", input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

}  // namespace
