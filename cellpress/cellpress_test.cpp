/*
 * Tests CELLPRESS end to end. It covers formatting cases run in process against LF outputs the
 * program writes as CR LF, command line errors, long output, binary input and failing output. It
 * also runs the built executable over real standard streams.
 */
#include "cellpress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cases.h"
#include "cellformat.h"
#include "testing.h"

namespace {

const std::string kHelp = Golden("cellpress/help.txt");

// Every command line error ends with the pointer to the help, in CR LF.
std::string Failure(const std::string& message) { return Crlf(message + "\nType \"CELLPRESS /?\" for help.\n"); }

struct Case {
    const char* pName;
    Arguments args;
    const char* pInput;
    const char* pOutput;  // LF line ends; the program writes CR LF
};

class Formatting : public ::testing::TestWithParam<Case> {};

TEST_P(Formatting, RewritesTheChosenField) {
    const Case& c = GetParam();
    ExpectWrites(RunInProcess(RunCellpress, c.args, c.pInput), c.pOutput);
}

// Formats starting with / or -, and even /?, are taken as the format, not as options. A field
// number below 1, a missing field and an empty field leave the line as it is. A format with a line
// feed splits the record.
const Case kCases[] = {
    {"MiddleField", {"2", "[%s]"}, "a\tb\tc\n", "a\t[b]\tc\n"},
    {"FirstField", {"1", "<%s>"}, "a\tb\n", "<a>\tb\n"},
    {"LastField", {"3", "<%s>"}, "a\tb\tc\n", "a\tb\t<c>\n"},
    {"Repeated", {"1", "%s-%s"}, "ab\n", "ab-ab\n"},
    {"FourTimes", {"1", "%s%s%s%s"}, "ab\n", "abababab\n"},
    {"LeftPadded", {"1", "%-5s|"}, "ab\n", "ab   |\n"},
    {"Precision", {"1", "%.1s"}, "ab\n", "a\n"},
    {"Quotes", {"1", "%q%s%q"}, "ab\n", "\"ab\"\n"},
    {"PercentSign", {"1", "%%%s"}, "5\n", "%5\n"},
    {"SlashFormatIsNotAnOption", {"1", "/x"}, "a\tb\n\tc\n", "/x\tb\n\tc\n"},
    {"DashFormatIsNotAnOption", {"1", "-F"}, "a\n", "-F\n"},
    {"HelpAsFormat", {"1", "/?"}, "a\n", "/?\n"},
    {"EmptyFieldUnchanged", {"2", "[%s]"}, "a\t\tc\n\n", "a\t\tc\n\n"},
    {"ShortLineUnchanged", {"4", "[%s]"}, "a\tb\tc\n", "a\tb\tc\n"},
    {"NumberBelowOneUnchanged", {" -2", "[%s]"}, "a\tb\n", "a\tb\n"},
    {"EmptyFormat", {"1", ""}, "a\tb\n", "\tb\n"},
    {"FixedTextOnlyOnNonEmptyFields", {"1", "x"}, "a\n\n", "x\n\n"},
    {"OptionsAfterFormat", {"1", "<%s>", "/F"}, "t\na\n", "t\n<a>\n"},
    {"TitleLineNeverFormatted", {"/F", "Name", "%s!"}, "name\tx\nBob\ty\n", "name\tx\nBob!\ty\n"},
    {"OnlyFirstLetterCounts", {"/Fxyz", "2", "%s."}, "a\tb\nc\td\n", "a\tb\nc\td.\n"},
    {"NumberedFieldWithEmptyTitleInput", {"/F", "1", "%s"}, "", ""},
    {"HighBytes", {"1", "%3s"}, "\xff\n", "  \xff\n"},
    {"FormatWithLineEnd", {"1", "%s\n%s"}, "a\tb\n", "a\na\tb\n"},
};

INSTANTIATE_TEST_SUITE_P(Cellpress, Formatting, ::testing::ValuesIn(kCases), CaseName<Case>);

TEST(CellpressCommandLine, UnknownFieldName) {
    // The title line is written before the unknown name fails. Without /F, Name has no title to be
    // found in, and nothing is written.
    RunResult r = RunInProcess(RunCellpress, "/F Colour %s", "Name\tList\na\tb\n");
    EXPECT_EQ(r.out, Crlf("Name\tList\n"));
    EXPECT_EQ(r.err, Failure("Field name \"Colour\" does not exist."));
    EXPECT_EQ(r.status, 1);

    r = RunInProcess(RunCellpress, "Name %s", "Name\na\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Failure("Field name \"Name\" does not exist."));
    EXPECT_EQ(r.status, 1);
}

TEST(CellpressLongLines, ResultsPastTheLineBufferAreWrittenWhole) {
    std::string field(9990, 'd');
    // Four copies of 9990 bytes, with the last padded to 50000, give 10040 spaces; a width past
    // kDirectWidth takes the Write path.
    RunResult r = RunInProcess(RunCellpress, "2 %s%s%s%-50000s|", "x\t" + field + "\ty\n");
    EXPECT_EQ(r.out, Crlf("x\t" + field + field + field + field + std::string(50000 - field.size(), ' ') + "|\ty\n"));
    EXPECT_EQ(r.status, 0);
}

TEST(CellpressBadInput, BinaryBytesAndNul) {
    // Twelve bytes with a NUL inside the first field. The expected first line is (a), without b or
    // the TAB field z, and high bytes pass through.
    std::string input("a\0b\tz\n\x80\x01\xfe\tq\n", 12);
    RunResult r = RunInProcess(RunCellpress, "1 (%s)", input);
    EXPECT_EQ(r.out, Crlf("(a)\n(\x80\x01\xfe)\tq\n"));
    EXPECT_EQ(r.status, 0);
}

TEST(CellpressWriteErrors, HugeWidthStopsOnceWritingFailed) {
    RunResult r = RunWithFailingOutput(RunCellpress, "1 %2000000000s", "a\nb\n");
    EXPECT_EQ(r.err, Crlf("Can't write to standard output.\n"));
    EXPECT_EQ(r.status, 1);

    // Padding ends at the first failed block. Padded in full, these sixteen
    // records would be 137 GB of spaces and take minutes.
    CellFormat format;
    // Four conversions at the INT_MAX width. Each Write stops padding at the first failed block,
    // so sixteen records must finish within two seconds.
    ASSERT_TRUE(format.Parse("%2147483647s%2147483647s%2147483647s%2147483647s"));
    FailingBuf failing;
    TextWriter out(&failing);
    const auto start = std::chrono::steady_clock::now();
    for (int record = 0; record < 16; ++record) format.Write(out, "a", 1);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(out.Failed());
    EXPECT_LT(took.count(), 2.0);
}

TEST(CellpressExecutable, FormatsThroughStandardStreams) {
    RunResult r = RunExecutable(CELLPRESS_EXE, "/F Price \"%6s EUR\"", "Item\tPrice\r\npen\t2\r\ncap\t\r\n");
    // CR LF input lines are read as lines. The empty Price of cap is left as it is, and %6s pads 2
    // to six bytes.
    EXPECT_EQ(r.out, Crlf("Item\tPrice\npen\t     2 EUR\ncap\t\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = RunExecutable(CELLPRESS_EXE, "/?");
    EXPECT_EQ(r.out, Crlf(kHelp));
    EXPECT_EQ(r.status, 0);

    r = RunExecutable(CELLPRESS_EXE, "1 %s%n", "a\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Failure("Invalid format string \"%s%n\": only %s (at most 4 times), %% and %q are allowed."));
    EXPECT_EQ(r.status, 1);
}

}  // namespace
