/*
 * Checks SPLAYROW's output byte for byte, first through a parameterised table of command lines,
 * inputs and expected records. Separate tests then cover unresolved field names, the last field
 * argument winning, long lines read as pieces, binary bytes and NUL, and the built executable over
 * real standard streams. Expected text is written with LF, and Crlf, directly or through
 * ExpectWrites, turns it into the CR LF the program writes.
 */
#include "splayrow.h"

#include <gtest/gtest.h>

#include <string>

#include "cases.h"
#include "testing.h"

namespace {

// The golden help text that the executable's /? must print, compared after Crlf.
const std::string kHelp = Golden("splayrow/help.txt");

// pName also becomes the instantiated test's name through CaseName, so googletest needs it unique
// and made of letters, digits and underscores.
struct Case {
    const char* pName;
    const char* pCommandLine;
    const char* pInput;
    const char* pOutput;  // LF line ends; the program writes CR LF
};

// googletest calls this to show a failing parameter; Shown escapes tabs, CRs and other unprintable
// bytes so they are visible in the message.
void PrintTo(const Case& c, std::ostream* pOut) {
    *pOut << c.pName << ": splayrow " << c.pCommandLine << " on " << Shown(c.pInput) << " writes " << Shown(c.pOutput);
}

class Expanding : public ::testing::TestWithParam<Case> {};

// ExpectWrites also requires an empty standard error and status 0, not just the exact output.
TEST_P(Expanding, WritesOneRecordPerItem) {
    const Case& c = GetParam();
    ExpectWrites(RunInProcess(RunSplayrow, c.pCommandLine, c.pInput), c.pOutput);
}

// SpacesAroundItemsRemoved: field 2 "red, green ,blue" splits at the commas into three items, each
// trimmed, each copy keeping x and y around it. EmptySetMakesOneItem: a bare /D leaves no
// delimiter, so the whole field is one trimmed item, and "   " becomes an empty field rather than
// being dropped. NumberBelowOneSplitsFieldOneReplacesNone: "a,b" gives two items, yet both copies
// are the unchanged record.
const Case kCases[] = {
    {"SpacesAroundItemsRemoved", "2", "x\tred, green ,blue\ty\n", "x\tred\ty\nx\tgreen\ty\nx\tblue\ty\n"},
    {"RunsOfDelimitersGiveNoItem", "1", "a,,b\n,,\n,a,\n", "a\nb\na\n"},
    {"ItemOfSpacesBecomesEmpty", "1", "a, ,b\tz\n", "a\tz\n\tz\nb\tz\n"},
    {"OnlySpaceIsTrimmed", "1",
     "\x0b"
     "a \x0c, b\n",
     "\x0b"
     "a \x0c\nb\n"},
    {"EmptyListFieldDropped", "2", "a\t\tc\nb\n\n", ""},
    {"MissingFieldDropped", "3", "a\tb\n", ""},
    {"EmptyLineDropped", "1", "\n\n", ""},
    {"DefaultIsFieldOne", "", "a,b\tc\n", "a\tc\nb\tc\n"},
    {"LastFieldArgumentCounts", "1 2", "a,b\tc,d\n", "a,b\tc\na,b\td\n"},
    {"LastListField", "3", "a\tb\tc,d\n", "a\tb\tc\na\tb\td\n"},
    {"SemicolonOnly", "/D; 1", "a;b,c\n", "a\nb,c\n"},
    {"SeveralDelimiters", "-d;, 1", "a;b,c\n", "a\nb\nc\n"},
    {"LaterDelimiterOptionWins", "/D; /D: 1", "a;b:c\n", "a;b\nc\n"},
    {"EmptySetMakesOneItem", "/D 1", "  a, b  \t1\n\t2\n   \t3\n", "a, b\t1\n\t3\n"},
    {"SpaceAsDelimiter", "\"/D \" 1", " a  b \n", "a\nb\n"},
    {"HighBytesAsDelimiters", "/D\xe9 1",
     "a\xe9\xff\xe9"
     "b\n",
     "a\n\xff\nb\n"},
    {"LongItems", "2", "x\talpha beta gamma,delta epsilon zeta eta ,theta,,,,,,,,,,iota\n",
     "x\talpha beta gamma\nx\tdelta epsilon zeta eta\nx\ttheta\nx\tiota\n"},
    {"LongItemsHighByteDelimiter", "/D\xe9 1",
     "first item\xe9second longer item\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9last\xe9\n",
     "first item\nsecond longer item\nlast\n"},
    {"OnlyFirstLetterCounts", "/FD; 1", "t\na;b,c\n", "t\na;b\nc\n"},
    {"TitleLineWrittenUnchanged", "/F list", "n\tlist\nx\ta,b\n", "n\tlist\nx\ta\nx\tb\n"},
    {"TitleNameFoldsCase", "/f LIST,X", "list,x\tb\nc,d\t1\n", "list,x\tb\nc\t1\nd\t1\n"},
    {"TitleOnlyInput", "/F 1", "a,b\tc\n", "a,b\tc\n"},
    {"NumberWithTitleLine", "/F 2", "a\tb\nx\t1,2\n", "a\tb\nx\t1\nx\t2\n"},
    {"CarriageReturnsRemoved", "1", "a,\rb\r\nc\r\n", "a\nb\nc\n"},
    {"NumberBelowOneSplitsFieldOneReplacesNone", "\" -2\"", "a,b\tc\n", "a,b\tc\na,b\tc\n"},
};

// Each row of kCases becomes a test of its own, named by its pName.
INSTANTIATE_TEST_SUITE_P(Splayrow, Expanding, ::testing::ValuesIn(kCases), CaseName<Case>);

// The title line is already written by the time the name fails to resolve, so it reaches standard
// output ahead of the error and status 1.
TEST(SplayrowCommandLine, UnknownFieldName) {
    RunResult r = RunInProcess(RunSplayrow, "/F Colour", "Name\tList\na\tb,c\n");
    EXPECT_EQ(r.out, Crlf("Name\tList\n"));
    EXPECT_EQ(r.err, Crlf("Field name \"Colour\" does not exist.\nType \"SPLAYROW /?\" for help.\n"));
    EXPECT_EQ(r.status, 1);

    // Without /F (or with empty input) every name fails and no line is read.
    r = RunInProcess(RunSplayrow, "List", "List\na,b\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Crlf("Field name \"List\" does not exist.\nType \"SPLAYROW /?\" for help.\n"));
    EXPECT_EQ(r.status, 1);
    r = RunInProcess(RunSplayrow, "/F List", "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
}

// Each positional argument overwrites the list field, so nosuch is replaced by L before any name
// is looked up and raises no error.
TEST(SplayrowCommandLine, OnlyTheLastFieldArgumentIsResolved) {
    RunResult r = RunInProcess(RunSplayrow, "/F nosuch L", "L\nx,y\n");
    EXPECT_EQ(r.out, Crlf("L\nx\ny\n"));
    EXPECT_EQ(r.status, 0);
}

TEST(SplayrowLongLines, PiecesAreRecordsOfTheirOwn) {
    // 10000 characters arrive whole; 10001 give the record and an empty one
    // (dropped); 25000 arrive as 10001, 10001 and 4998.
    std::string whole = "a," + std::string(9998, 'b');
    RunResult r = RunInProcess(RunSplayrow, "1", whole + "\n");
    EXPECT_EQ(r.out, Crlf("a\n" + std::string(9998, 'b') + "\n"));

    std::string over(10001, 'x');
    r = RunInProcess(RunSplayrow, "1", over + "\n");
    EXPECT_EQ(r.out, Crlf(over + "\n"));

    // The commas close the first two 10001-byte pieces, so each piece yields exactly one item and
    // none is cut in two.
    std::string longLine = std::string(10000, 'p') + "," + std::string(10000, 'q') + "," + std::string(4997, 'r');
    r = RunInProcess(RunSplayrow, "1", longLine + "\n");
    EXPECT_EQ(r.out,
              Crlf(std::string(10000, 'p') + "\n" + std::string(10000, 'q') + "\n" + std::string(4997, 'r') + "\n"));
    EXPECT_EQ(r.status, 0);

    // Many items from one long field, each written with the other fields.
    std::string items;
    // The line stays under 10000 bytes (2 + 9980 + 2); the trailing comma before the TAB adds no
    // item, giving 4990 records.
    for (int k = 0; k < 4990; ++k) items += "a,";
    r = RunInProcess(RunSplayrow, "2", "L\t" + items + "\tR\n");
    std::string expected;
    for (int k = 0; k < 4990; ++k) expected += "L\ta\tR\n";
    EXPECT_EQ(r.out, Crlf(expected));
}

TEST(SplayrowBadInput, BinaryBytesAndNul) {
    // The explicit length 13 keeps the NUL and the bytes after it inside the string.
    std::string input("a\0b,c\tz\n\x80\xff,\x01\n", 13);
    RunResult r = RunInProcess(RunSplayrow, "1", input);
    // A record ends at its first NUL.
    EXPECT_EQ(r.out, Crlf("a\n\x80\xff\n\x01\n"));
    EXPECT_EQ(r.status, 0);
}

#ifdef SPLAYROW_EXE
// CR LF line ends are removed, so leaf's list field is empty and leaf gives no record.
TEST(SplayrowExecutable, ExpandsThroughStandardStreams) {
    RunResult r = RunExecutable(SPLAYROW_EXE, "/F /D; \"Colours\"", "Name\tColours\r\nrose\tred; white\r\nleaf\t\r\n");
    EXPECT_EQ(r.out, Crlf("Name\tColours\nrose\tred\nrose\twhite\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = RunExecutable(SPLAYROW_EXE, "/?");
    EXPECT_EQ(r.out, Crlf(kHelp));
    EXPECT_EQ(r.status, 0);

    // An unknown letter writes the usage message to standard error and exits with status 1.
    r = RunExecutable(SPLAYROW_EXE, "/Z");
    EXPECT_EQ(r.err, Crlf("Invalid option \"/Z\".\nType \"SPLAYROW /?\" for help.\n"));
    EXPECT_EQ(r.status, 1);
}

#endif

}  // namespace
