/*
 * Tests GRIDLEAF through RunGridleaf, in process with the date pinned to FixedTime and as the
 * built executable. Small expected outputs are assembled from Row, Head, kNoTitleHead and kBreak
 * and compared through Crlf, since lines are written with CR LF ends. The file tests each get a
 * fresh TempFolder and check page names, Next Page links, template markers, and that pages replace
 * earlier files whole through temporaries, even under write limits, signals and read errors. The
 * block tests run the threaded path on input cut at random under a TestPlan and compare it with
 * PlainTables, a plain model of the output, or with the one-thread run.
 */
#include "gridleaf.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "cases.h"
#include "cmdline.h"
#include "inblocks.h"
#include "scanforms.h"
#include "testing.h"

namespace {

// 3 March 2026, 09:05:07, since tm_mon counts from 0; tm_wday is filled in by hand to match that
// date, a Tuesday, as kDate's "Tue" expects.
std::tm FixedTime() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    t.tm_wday = 2;
    return t;
}
// What %DATE% becomes for FixedTime, ending in its own LF, so a template line "x %DATE% y" is
// written as two lines; the day of the month always has two digits.
const char kDate[] = "Tue Mar 03 09:05:07 2026\n";

// Same shape as RunGridleaf without the time, so ExpectRunCases and the in-process helpers can
// take it while %DATE% stays repeatable.
int RunFixed(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    return RunGridleaf(args, in, out, err, FixedTime());
}

// Runs a command line in process on the given standard input text; the result carries status,
// standard output and standard error.
RunResult Gridleaf(const std::string& commandLine, const std::string& input = "") {
    return RunInProcess(RunFixed, commandLine, input);
}

// A data row as the writer gives it without options: one <TD> cell per field.
std::string Row(const std::string& record, char letter = 'D') {
    // Fields split at each tab, the text after the last tab included, so "a\t" gives two cells,
    // the second "&nbsp;". Text is not escaped, so rows built here must not hold &, < or >.
    std::string row = "\n<TR>\n";
    size_t start = 0;
    for (;;) {
        size_t tab = record.find('\t', start);
        std::string field = record.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        row += std::string("<T") + letter + ">" + (field.empty() ? "&nbsp;" : field) + "</T" + letter + ">\n";
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return row + "</TR>\n";
}
// Table start with the heading row made from a title record.
std::string Head(const std::string& title) { return "<TABLE BORDER>\n" + Row(title, 'H'); }
// A table start when /F is off: the heading row is still written, with no cells in it.
const char kNoTitleHead[] = "<TABLE BORDER>\n\n<TR>\n</TR>\n";
const char kEnd[] = "</TABLE>\n";
// Ends a table that another follows: closing tag, blank line and a paragraph; the last table ends
// with kEnd alone.
const char kBreak[] = "</TABLE>\n\n<P>\n";

// The help text that /? must print, compared after Crlf.
const std::string kHelp = Golden("gridleaf/help.txt");

// A usage error's message with its help line (LF line ends).
std::string Error(const std::string& message) { return message + "\nType \"GRIDLEAF /?\" for help.\n"; }

// Each RunCase gives a name, command line, input, expected standard output, expected standard
// error and status, checked against RunFixed.
void Check(const std::vector<RunCase>& cases) { ExpectRunCases(RunFixed, cases); }

// Names in /J and /N match title fields without regard to case ("town" finds "Town") and only when
// /F takes a title line; an unknown name is a usage error with status 1, /J's before /N's, and it
// is found before the template is opened. Field numbers need no title line.
TEST(GridleafCommandLine, FieldNames) {
    const std::string input = "Name\tTown\nAnn\tRome\n";
    Check({
        {"names resolve against the title line", "/F /Jtown /NNAME", input,
         "<TABLE BORDER>\n\n<TR>\n<TH><A NAME=\"Name\">Name</A></TH>\n<TH>Town</TH>\n</TR>\n"
         "\n<TR>\n<TD><A NAME=\"Ann\">Ann</A></TD>\n<TD>Rome</TD>\n</TR>\n" +
             std::string(kEnd),
         "", 0},
        {"join name reported before anchor name", "/F /Nnada /Jnope", input, "",
         Error("Field name \"nope\" does not exist."), 1},
        {"anchor name", "/F /J2 /Nnada", input, "", Error("Field name \"nada\" does not exist."), 1},
        {"names need /F", "/JName", input, "", Error("Field name \"Name\" does not exist."), 1},
        {"names fail on empty input", "/F /JName", "", "", Error("Field name \"Name\" does not exist."), 1},
        {"numbers need no title line", "/J2 /N1", "", "", "", 0},
        {"name checked before the template is opened", "/F /Jnope /T/nonexistent/t.htm", input, "",
         Error("Field name \"nope\" does not exist."), 1},
        {"missing template reported on empty input", "/T/nonexistent/t.htm", "", "",
         Error("Can't open template file \"/nonexistent/t.htm\"."), 1},
        {"a directory is no template", "/T/", "x\n", "", Error("Can't open template file \"/\"."), 1},
    });
}

// With /F the heading row is repeated at the top of every table. /R4294967297 is 2^32 + 1: cut to
// 32 bits it would be 1 and break after every record, so its single table shows the value is not
// truncated; -2147483649 acts as a limit below 1.
TEST(GridleafPaging, TablesOnStandardOutput) {
    const std::string title = "N\tT";
    const std::string five = "N\tT\n1\ta\n2\tb\n3\tc\n4\td\n5\te\n";
    const std::string h = Head(title);
    Check({
        {"five records, two rows a table", "/F /R2", five,
         h + Row("1\ta") + Row("2\tb") + kBreak + h + Row("3\tc") + Row("4\td") + kBreak + h + Row("5\te") + kEnd, "",
         0},
        {"no title: heading row without cells", "/R3", "x\ny\n", kNoTitleHead + Row("x") + Row("y") + kEnd, "", 0},
        {"/D leaves out tags, heading and paragraphs", "/F /R2 /D", five,
         Row("1\ta") + Row("2\tb") + Row("3\tc") + Row("4\td") + Row("5\te"), "", 0},
        {"empty input writes nothing", "/F /R2", "", "", "", 0},
        {"title line alone writes nothing", "/F", "N\tT\n", "", "", 0},
        {"huge /R keeps one table", "/R2147483647", "a\nb\n", kNoTitleHead + Row("a") + Row("b") + kEnd, "", 0},
        {"/R far past the int range", "/R99999999999", "a\nb\n", kNoTitleHead + Row("a") + Row("b") + kEnd, "", 0},
        {"/R just past the int range is no break", "/R4294967297", "a\nb\n", kNoTitleHead + Row("a") + Row("b") + kEnd,
         "", 0},
        {"/R far below the int range", "/R-2147483649", "a\nb\n",
         kNoTitleHead + Row("a") + kBreak + kNoTitleHead + Row("b") + kEnd, "", 0},
    });
    // An empty, non-numeric, zero or negative limit gives each record a table of its own.
    const std::string own = kNoTitleHead + Row("a") + kBreak + kNoTitleHead + Row("b") + kEnd;
    for (const char* pLimit : {"/R0", "/R", "/R-5", "/Rabc"}) {
        RunResult r = Gridleaf(pLimit, "a\nb\n");
        EXPECT_EQ(r.out, Crlf(own)) << pLimit;
        EXPECT_EQ(r.status, 0);
    }
}

// Groups are runs of neighbouring records whose join fields are equal once a to z are raised to
// capitals, and a table never splits one. Worked for /R3: x(2) opens a table, y(2) would make 4
// rows so it opens the next, and z(1) brings that one to 3, which still fits.
TEST(GridleafPaging, GroupsAreNeverSplit) {
    // Groups a(1), b(3), c(1) with at most two rows a table: the b group stands alone.
    const std::string input = "a\t1\nb\t2\nB\t3\nb\t4\nc\t5\n";
    // Only the first row holds the join cell, in the first record's spelling, with ROWSPAN equal
    // to the group's size; the "B" and "b" rows have none.
    const std::string spanB =
        "\n<TR>\n<TD ROWSPAN=3>b</TD>\n<TD>2</TD>\n</TR>\n"
        "\n<TR>\n<TD>3</TD>\n</TR>\n\n<TR>\n<TD>4</TD>\n</TR>\n";
    // Groups x(2), y(2), z(1) with three rows a table: x alone, then y and z.
    const std::string input2 = "x\t1\nX\t2\ny\t3\ny\t4\nz\t5\n";
    const std::string spanX = "\n<TR>\n<TD ROWSPAN=2>x</TD>\n<TD>1</TD>\n</TR>\n\n<TR>\n<TD>2</TD>\n</TR>\n";
    const std::string spanY = "\n<TR>\n<TD ROWSPAN=2>y</TD>\n<TD>3</TD>\n</TR>\n\n<TR>\n<TD>4</TD>\n</TR>\n";
    Check({
        {"group longer than /R gets its own table", "/J1 /R2", input,
         kNoTitleHead + Row("a\t1") + kBreak + kNoTitleHead + spanB + kBreak + kNoTitleHead + Row("c\t5") + kEnd, "",
         0},
        {"table ends before a group that does not fit", "/J1 /R3", input2,
         kNoTitleHead + spanX + kBreak + kNoTitleHead + spanY + Row("z\t5") + kEnd, "", 0},
        {"negative join keeps groups whole but spans nothing", "/J-1 /R1", "k\t1\nK\t2\n",
         kNoTitleHead + Row("k\t1") + Row("K\t2") + kEnd, "", 0},
    });
}

// A Next Page link: the page's file name without its folder.
std::string Link(const std::string& page) { return page.substr(page.rfind('/') + 1); }

// Every test that writes files gets a fresh folder of its own.
class GridleafFiles : public ::testing::Test, public TempFolder {};

// A title line and three records, so /R2 makes two pages.
const std::string kFourRecords = "Name\tTown\nAnn\tRome\nBob\tOslo\nCy\tBern\n";

// Pages go to base.htm, base2.htm and on. The line holding %TABLE% becomes the tables, lines
// before it the head, lines after it the tail. A page that is not the last ends with kBreak and a
// Next Page link naming the next file alone. In the head %PAGE% is the page's number, in the tail
// one more, so page 2's tail reads "then 3".
TEST_F(GridleafFiles, PagesLinkedAndWrappedInTemplate) {
    Write("t.htm", "<H1>Page %PAGE%</H1>\n%TABLE%\n<P>then %PAGE%</P>\n");
    RunResult r = Gridleaf("/F /R2 /O" + Path("out") + " /T" + Path("t.htm"), kFourRecords);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string h = Head("Name\tTown");
    EXPECT_EQ(Read("out.htm"), Crlf("<H1>Page 1</H1>\n" + h + Row("Ann\tRome") + Row("Bob\tOslo") + kBreak +
                                    "\n<P><A HREF=\"" + Link("out2.htm") + "\">Next Page</A>\n<P>then 2</P>\n"));
    EXPECT_EQ(Read("out2.htm"), Crlf("<H1>Page 2</H1>\n" + h + Row("Cy\tBern") + kEnd + "<P>then 3</P>\n"));
    // Only the two pages and the template remain: no temporary file is left.
    EXPECT_EQ(Files(), (std::vector<std::string>{"out.htm", "out2.htm", "t.htm"}));

    // The same run on standard output: one head, one tail.
    r = Gridleaf("/F /R2 /T" + Path("t.htm"), kFourRecords);
    // Tables follow each other with kBreak and the heading repeated, while head and tail appear
    // once, the tail's %PAGE% being 2.
    EXPECT_EQ(r.out, Crlf("<H1>Page 1</H1>\n" + h + Row("Ann\tRome") + Row("Bob\tOslo") + kBreak + h + Row("Cy\tBern") +
                          kEnd + "<P>then 2</P>\n"));
}

// With /D no table tags or headings are written, yet pages still break between whole groups and
// keep the Next Page link. Rome(2) fills page 1 because Oslo(2) would reach 4 rows past /R3; Oslo
// and Bern make the 3 rows of page 2, so no page 3 is made.
TEST_F(GridleafFiles, JoinsAcrossPageBreaks) {
    // Groups Rome(2), Oslo(2), Bern(1) with three rows a page.
    const std::string input = "A\tRome\nB\trome\nC\tOslo\nD\tOslo\nE\tBern\n";
    RunResult r = Gridleaf("/J2 /R3 /D /O" + Path("p"), input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Read("p.htm"), Crlf("\n<TR>\n<TD>A</TD>\n<TD ROWSPAN=2>Rome</TD>\n</TR>\n\n<TR>\n<TD>B</TD>\n</TR>\n"
                                  "\n<P><A HREF=\"" +
                                  Link("p2.htm") + "\">Next Page</A>\n"));
    EXPECT_EQ(Read("p2.htm"),
              Crlf("\n<TR>\n<TD>C</TD>\n<TD ROWSPAN=2>Oslo</TD>\n</TR>\n\n<TR>\n<TD>D</TD>\n</TR>\n" + Row("E\tBern")));
    EXPECT_FALSE(Exists("p3.htm"));
}

// An /O value ending in a slash gives an empty base name: the pages are .htm, 2.htm and 3.htm in
// that folder. /R0 puts each record on its own page.
TEST_F(GridleafFiles, EveryGroupItsOwnFileWithEmptyBaseName) {
    std::filesystem::create_directory(Path("sub"));
    RunResult r = Gridleaf("/R0 /O" + Path("sub/"), "a\nb\nc\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Read("sub/.htm"),
              Crlf(kNoTitleHead + Row("a") + kBreak + "\n<P><A HREF=\"" + Link("sub/2.htm") + "\">Next Page</A>\n"));
    EXPECT_EQ(Read("sub/2.htm"),
              Crlf(kNoTitleHead + Row("b") + kBreak + "\n<P><A HREF=\"" + Link("sub/3.htm") + "\">Next Page</A>\n"));
    EXPECT_EQ(Read("sub/3.htm"), Crlf(kNoTitleHead + Row("c") + kEnd));
}

// Neither empty input nor a title line alone makes a page file, not even one with just the
// template's head and tail.
TEST_F(GridleafFiles, EmptyInputCreatesNoFile) {
    Write("t.htm", "head\n%TABLE%\ntail\n");
    for (const char* pInput : {"", "Name\tTown\n"}) {
        RunResult r = Gridleaf("/F /O" + Path("out") + " /T" + Path("t.htm"), pInput);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Files(), std::vector<std::string>{"t.htm"});
    }
}

// Markers are case-sensitive and replaced once per line, at their first place, so a second %DATE%
// or %PAGE% on a line stays. The whole line of the first %TABLE% gives way to the rows, losing its
// <P> and </P>; a later %TABLE% is plain tail text, and the tail's %PAGE% is 2.
TEST_F(GridleafFiles, TemplateMarkers) {
    Write("t.htm",
          "%DATE% and %DATE%|\n"
          "%PAGE% %PAGE% %date% %page%\n"
          "<P>%TABLE%</P>\n"
          "tail %TABLE% %PAGE% at %DATE%.\n");
    RunResult r = Gridleaf("/D /T" + Path("t.htm"), "x\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Crlf(std::string(kDate) + " and %DATE%|\n1 %PAGE% %date% %page%\n" + Row("x") +
                          "tail %TABLE% 2 at " + kDate + ".\n"));
}

// With no %TABLE% line the whole template is head and nothing follows the rows. CR LF in the
// template reads as a line end; the last line, lacking one, gets none added, and the row's own
// leading line end follows it.
TEST_F(GridleafFiles, TemplateWithoutTableLineIsAllHead) {
    Write("t.htm", "one %PAGE%\r\ntwo\r\nno line end");
    RunResult r = Gridleaf("/D /T" + Path("t.htm"), "x\n");
    EXPECT_EQ(r.out, Crlf("one 1\ntwo\nno line end" + Row("x")));
}

// With /R1 on two records: page 1's head says 1 and its tail 2; page 2's head says 2 and its tail
// 3, though no page 3 exists.
TEST_F(GridleafFiles, PageNumbersAroundTheTable) {
    Write("t.htm", "head %PAGE%\n%TABLE%\ntail %PAGE%\n");
    RunResult r = Gridleaf("/D /R1 /O" + Path("o") + " /T" + Path("t.htm"), "x\ny\n");
    EXPECT_EQ(Read("o.htm"),
              Crlf("head 1\n" + Row("x") + "\n<P><A HREF=\"" + Link("o2.htm") + "\">Next Page</A>\ntail 2\n"));
    EXPECT_EQ(Read("o2.htm"), Crlf("head 2\n" + Row("y") + "tail 3\n"));
}

// The 15000-byte pads put markers past the first 10001 bytes of a line; the second line, 9995
// bytes plus %DATE%, passes 10001 once the 25-byte date goes in. The %TABLE% on the last line
// comes after the table line, so it stays as text.
TEST_F(GridleafFiles, LongTemplateLinesAreReplacedWhole) {
    // Markers well past the first 10001 characters of a line, and a line that
    // grows past the line limit when the date goes in.
    const std::string pad(15000, 'p');
    const std::string full(9995, 'f');
    Write("t.htm", pad + "%DATE%" + pad + "%PAGE%" + pad + "\n" + full + "%DATE%\n%TABLE%\n" + pad + "%TABLE%\n");
    RunResult r = Gridleaf("/D /T" + Path("t.htm"), "x\n");
    EXPECT_EQ(r.out, Crlf(pad + kDate + pad + "1" + pad + "\n" + full + kDate + "\n" + Row("x") + pad + "%TABLE%\n"));
}

TEST_F(GridleafFiles, LongBaseNames) {
    // A 300-character base name that the file system accepts, through directories.
    std::string base = Path("");
    // Nested folders of 40 'd' keep each path component short while the whole path passes 250
    // bytes.
    while (base.size() < 250) {
        base += std::string(40, 'd') + "/";
        std::filesystem::create_directory(base);
    }
    // Pads with 'n' up to the next multiple of 300 above the current length; a length of 270, say,
    // gets 30.
    base += std::string(300 - (base.size() % 300), 'n');
    ASSERT_GE(base.size(), 300u);
    RunResult r = Gridleaf("/R1 /D /O" + base, "a\nb\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Only page 2 is read: under /R1 /D it holds record b alone.
    std::ifstream second(base + "2.htm", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, Crlf(Row("b")));

    // A name the file system refuses.
    std::string tooLong = Path(std::string(300, 'n'));
    r = Gridleaf("/O" + tooLong, "a\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Crlf("Can't create file \"" + tooLong + ".htm\".\n"));
}

// A folder already named out2.htm blocks page 2: the run stops with status 1, page 1 keeps its
// link to out2.htm, and no page 3 is tried.
TEST_F(GridleafFiles, FailureToCreateSecondFile) {
    std::filesystem::create_directory(Path("out2.htm"));
    RunResult r = Gridleaf("/R1 /D /O" + Path("out"), "a\nb\nc\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Crlf("Can't create file \"" + Path("out2.htm") + "\".\n"));
    EXPECT_EQ(Read("out.htm"), Crlf(Row("a") + "\n<P><A HREF=\"" + Link("out2.htm") + "\">Next Page</A>\n"));
    EXPECT_FALSE(Exists("out3.htm"));
}

// Files the process writes may not grow past a limit: a write beyond it fails
// (with the signal it would raise ignored). Undone when the guard goes.
class FileSizeLimit {
public:
    // The current limits are saved first so the destructor can restore them. SIGXFSZ, which would
    // end the process when a write passes the limit, is ignored so the write fails with an error
    // instead. Only the soft limit changes; the hard one is copied from the saved values.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        pPrevious = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the signal's handling, so no write meets the lowered limit once
    // SIGXFSZ is no longer ignored.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, pPrevious);
    }

private:
    rlimit saved{};
    void (*pPrevious)(int) = nullptr;
};

TEST_F(GridleafFiles, WriteFailureOnPageFile) {
    // Page 1 is small; page 2 outgrows the file size limit. The earlier out2.htm
    // stays as it was, no temporary file is left, and the run stops soon after
    // the failure instead of reading its input to the end (the threads that
    // share it read no more than a few blocks ahead).
    Write("out2.htm", "earlier page\n");
    // Page 1's 2000 rows of "a" take about 27 bytes each with CR LF, about 54000 in all, under the
    // 64 KiB limit; page 2's 1000-byte rows pass it within about 64 rows. The input is about 6 MB.
    std::string input;
    for (int i = 0; i < 2000; ++i) input += "a\n";
    for (int i = 0; i < 6000; ++i) input += std::string(1000, 'b') + "\n";
    std::istringstream in(input);
    std::ostringstream out, err;
    int status;
    {
        // The guard covers only the run, so the checks below read files without the limit.
        FileSizeLimit limit(64 * 1024);
        status = RunFixed(SplitCommandLine("/R2000 /O" + Path("out")), in, out, err);
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.str(), Crlf("Can't write file \"" + Path("out2.htm") + "\".\n"));
    EXPECT_EQ(Read("out2.htm"), "earlier page\n");
    EXPECT_EQ(Files(), (std::vector<std::string>{"out.htm", "out2.htm"}));
    std::string page1 = kNoTitleHead;
    for (int i = 0; i < 2000; ++i) page1 += Row("a");
    EXPECT_EQ(Read("out.htm"), Crlf(page1 + kBreak + "\n<P><A HREF=\"" + Link("out2.htm") + "\">Next Page</A>\n"));
    // The stream's read position shows how much input was taken; under a quarter of the 6 MB means
    // the run stopped long before the end.
    std::streamoff consumed = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    EXPECT_LT(consumed, static_cast<std::streamoff>(input.size() / 4));
}

TEST_F(GridleafFiles, WriteFailureInTheTail) {
    // The page fails only with its last bytes: still reported, still not in place.
    Write("t.htm", "%TABLE%\n" + std::string(70 * 1024, 't') + "\n");
    FileSizeLimit limit(64 * 1024);
    RunResult r = Gridleaf("/O" + Path("out") + " /T" + Path("t.htm"), "a\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Crlf("Can't write file \"" + Path("out.htm") + "\".\n"));
    // Only the template remains: the failed page is neither in place nor left as a temporary.
    EXPECT_EQ(Files(), std::vector<std::string>{"t.htm"});
}

// Each case makes a page reach the template: by its name, by another spelling through sub/.., by a
// hard or a symbolic link, or as the second page. The run stops with status 1 naming the page as
// given, and the template keeps its bytes; the hard link has a name of its own, so the check is on
// the file reached, not on its spelling.
TEST_F(GridleafFiles, TemplateIsNeverOverwritten) {
    const std::string kTemplate = "head %PAGE%\n%TABLE%\ntail\n";
    struct PageCase {
        const char* pName;
        std::string base;        // the /O value, inside the test folder
        const char* pLink;       // a name made to reach the template, or null
        bool fSymbolic;          // the link is symbolic, not hard
        const char* pPage;       // the page that is the template
        const char* pFirstPage;  // a page written before it, or null
    };
    const std::vector<PageCase> cases = {
        {"first page is the template", "t", nullptr, false, "t.htm", nullptr},
        {"another spelling of its name", "sub/../t", nullptr, false, "sub/../t.htm", nullptr},
        {"a hard link to it", "h", "h.htm", false, "h.htm", nullptr},
        {"a symbolic link to it", "s", "s.htm", true, "s.htm", nullptr},
        {"second page is the template", "p", "p2.htm", true, "p2.htm", "p.htm"},
    };
    for (const PageCase& c : cases) {
        // Each case starts from an empty folder holding only sub and the template, so no links or
        // pages from the case before remain.
        std::filesystem::remove_all(Path());
        std::filesystem::create_directories(Path("sub"));
        Write("t.htm", kTemplate);
        if (c.pLink) {
            int made = c.fSymbolic ? symlink(Path("t.htm").c_str(), Path(c.pLink).c_str())
                                   : link(Path("t.htm").c_str(), Path(c.pLink).c_str());
            ASSERT_EQ(made, 0) << c.pName;
        }
        RunResult r = Gridleaf("/D /R1 /O" + Path(c.base) + " /T" + Path("t.htm"), "a\nb\n");
        EXPECT_EQ(r.status, 1) << c.pName;
        EXPECT_EQ(r.err, Crlf("Page file \"" + Path(c.pPage) + "\" is the template file.\n")) << c.pName;
        EXPECT_EQ(Read("t.htm"), kTemplate) << c.pName;
        std::vector<std::string> files = {"sub", "t.htm"};
        if (c.pLink) files.push_back(c.pLink);
        // In the second-page case page 1 is written in full, link and tail included, before page 2
        // is refused.
        if (c.pFirstPage) {
            files.push_back(c.pFirstPage);
            EXPECT_EQ(Read(c.pFirstPage),
                      Crlf("head 1\n" + Row("a") + "\n<P><A HREF=\"" + Link(c.pPage) + "\">Next Page</A>\ntail\n"))
                << c.pName;
        }
        // Sorted, as the names were gathered in case order and the earlier checks show Files()
        // listing names in sorted order.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(Files(), files) << c.pName;
    }
}

TEST_F(GridleafFiles, PagesReplaceEarlierOnesWhole) {
    // An earlier, longer page of the same name is replaced, not overwritten in place.
    Write("out.htm", std::string(5000, 'o'));
    RunResult r = Gridleaf("/D /O" + Path("out"), "a\n");
    EXPECT_EQ(r.status, 0);
    // None of the 5000 'o' bytes remain after the short page.
    EXPECT_EQ(Read("out.htm"), Crlf(Row("a")));
    EXPECT_EQ(Files(), std::vector<std::string>{"out.htm"});
}

TEST_F(GridleafFiles, TemplateReadError) {
    // The file opens, but reading it fails.
    RunResult r = Gridleaf("/T/proc/self/mem", "a\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Crlf("Can't read file \"/proc/self/mem\".\n"));
    // Run as the executable with /O, the template error comes before any page file is made, so the
    // folder stays empty.
    r = RunExecutable(GRIDLEAF_EXE, "/O" + Path("p") + " /T/proc/self/mem", "a\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Crlf("Can't read file \"/proc/self/mem\".\n"));
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(GridleafFiles, TemplateFromAPipeFramesEveryPage) {
    // A FIFO can be read only once: every page still gets head and tail.
    ASSERT_EQ(mkfifo(Path("t.fifo").c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so the writer runs on its own
    // thread and is joined after the run; the stream closes when the lambda ends, which ends the
    // template.
    std::thread writer([&] {
        std::ofstream fifo(Path("t.fifo"), std::ios::binary);
        fifo << "head %PAGE%\r\n%TABLE%\ntail %PAGE%\n";
    });
    // Three records with /R1 make three pages, each with head and tail though the FIFO's text can
    // be read once.
    RunResult r = RunExecutable(GRIDLEAF_EXE, "/D /R1 /O" + Path("p") + " /T" + Path("t.fifo"), "a\nb\nc\n");
    writer.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    auto link = [&](const char* pPage) { return "\n<P><A HREF=\"" + Link(pPage) + "\">Next Page</A>\n"; };
    EXPECT_EQ(Read("p.htm"), Crlf("head 1\n" + Row("a") + link("p2.htm") + "tail 2\n"));
    EXPECT_EQ(Read("p2.htm"), Crlf("head 2\n" + Row("b") + link("p3.htm") + "tail 3\n"));
    EXPECT_EQ(Read("p3.htm"), Crlf("head 3\n" + Row("c") + "tail 4\n"));
}

TEST_F(GridleafFiles, ConcurrentRunsLeaveWholePages) {
    // Two runs write the same page names at once; each page is one run's whole page.
    auto input = [](char c) {
        std::string text;
        // 150000 records with /R50000 make exactly three large pages per run, so the two runs are
        // likely to write the same page at once.
        for (int i = 0; i < 150000; ++i) text += std::string(40, c) + "\t" + std::to_string(i) + "\n";
        return text;
    };
    const std::string inputs[2] = {input('x'), input('y')};
    std::string expected[2][3];
    // The expected pages come from a run of each input alone under its own base name, one0 or
    // one1.
    for (int run = 0; run < 2; ++run) {
        std::string one = Path("one" + std::to_string(run));
        RunResult r = Gridleaf("/R50000 /O" + one, inputs[run]);
        ASSERT_EQ(r.status, 0);
        const char* suffixes[3] = {".htm", "2.htm", "3.htm"};
        for (int page = 0; page < 3; ++page) {
            std::string text = Read("one" + std::to_string(run) + suffixes[page]);
            // Links name the shared base instead.
            size_t at;
            const std::string oneName = Link(one);
            while ((at = text.find(oneName)) != std::string::npos) text.replace(at, oneName.size(), "both");
            expected[run][page] = text;
        }
    }
    RunResult results[2];
    // Both executables run at once with the same /O base.
    std::thread second([&] { results[1] = RunExecutable(GRIDLEAF_EXE, "/R50000 /O" + Path("both"), inputs[1]); });
    results[0] = RunExecutable(GRIDLEAF_EXE, "/R50000 /O" + Path("both"), inputs[0]);
    second.join();
    for (const RunResult& r : results) EXPECT_EQ(r.status, 0) << r.err;
    const char* pages[3] = {"both.htm", "both2.htm", "both3.htm"};
    for (int page = 0; page < 3; ++page) {
        std::string text = Read(pages[page]);
        // Each page must be one run's page whole; a mix of the two would match neither.
        EXPECT_TRUE(text == expected[0][page] || text == expected[1][page]) << pages[page];
    }
    std::vector<std::string> files = Files();
    // Names starting with '.' are the runs' temporary files, and none may be left.
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f[0] == '.'; }), 0);
}

TEST_F(GridleafFiles, SignalRemovesThePageInProgress) {
    // A run killed while it writes a page leaves no temporary file behind and
    // the earlier page as it was. A signal the caller ignores stays ignored.
    struct {
        int sig;
        bool fIgnored;
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGHUP, true}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(Path());
        std::filesystem::create_directories(Path());
        Write("out.htm", "earlier page\n");
        int toChild[2];
        ASSERT_EQ(pipe(toChild), 0);
        std::string page = "/O" + Path("out");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child ignores the signal before execl, since an ignored signal stays ignored across
        // exec; the pipe's read end becomes standard input and both original ends are closed.
        if (pid == 0) {
            if (c.fIgnored) signal(c.sig, SIG_IGN);
            dup2(toChild[0], 0);
            close(toChild[0]);
            close(toChild[1]);
            execl(GRIDLEAF_EXE, "gridleaf", page.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails; _exit leaves the child without running the test
            // process's exit handlers.
            _exit(127);
        }
        close(toChild[0]);
        // Two records are sent but the write end stays open, so the run has no end of input and
        // waits with page 1 in progress.
        ASSERT_EQ(write(toChild[1], "a\tb\nc\td\n", 8), 8);
        bool fTemporary = false;
        // Polls every 10 ms, for up to 5 seconds, until a name starting with '.' shows the
        // temporary page.
        for (int wait = 0; wait < 500 && !fTemporary; ++wait) {
            for (const std::string& name : Files()) fTemporary = fTemporary || name[0] == '.';
            if (!fTemporary) usleep(10000);
        }
        EXPECT_TRUE(fTemporary) << c.sig;
        kill(pid, c.sig);
        // With the signal ignored, the pause lets it arrive and be dropped before closing the pipe
        // gives end of input, so the run ends normally.
        if (c.fIgnored) usleep(100000);
        close(toChild[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // An ignored signal gives status 0 and out.htm replaced by the full page; otherwise the
        // run ends by that same signal, the temporary gone and out.htm untouched.
        if (c.fIgnored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(Files(), std::vector<std::string>{"out.htm"});
            EXPECT_EQ(Read("out.htm"), Crlf(kNoTitleHead + Row("a\tb") + Row("c\td") + kEnd));
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << c.sig << " " << status;
            EXPECT_EQ(Files(), std::vector<std::string>{"out.htm"}) << c.sig;
            EXPECT_EQ(Read("out.htm"), "earlier page\n") << c.sig;
        }
    }
}

TEST_F(GridleafFiles, ReadErrorAfterPagesWritten) {
    // The records read before the error are written; the page still open when
    // the input failed is dropped, pages finished before stay.
    RunResult r = RunWithFailingInput(RunFixed, "/D /R1", "a\nb\n");
    // On standard output both records are written even though the read then fails.
    EXPECT_EQ(r.out, Crlf(Row("a") + Row("b")));
    EXPECT_EQ(r.err, "Can't read from standard input.\r\n");
    EXPECT_EQ(r.status, 1);
    r = RunWithFailingInput(RunFixed, "/D /R1 /O" + Path("p"), "a\nb\n");
    EXPECT_EQ(r.err, "Can't read from standard input.\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Read("p.htm"), Crlf(Row("a") + "\n<P><A HREF=\"" + Link("p2.htm") + "\">Next Page</A>\n"));
    // In files, page 2 holding b was still open when input failed, so it is dropped, while page 1
    // stays with its link to p2.htm.
    EXPECT_EQ(Files(), std::vector<std::string>{"p.htm"});
}

TEST(GridleafBadInput, OddBytes) {
    Check({
        {"bytes above 127 pass unchanged", "/D", "\x80\xff\t\x01\n", Row("\x80\xff\t\x01"), "", 0},
    });
    // Binary noise under joins, anchors and paging: no crash, status 0.
    std::string noise;
    // A fixed-seed linear congruential generator gives the same 200000 bytes every run; the top
    // byte of each state is taken because the low bits of such a generator repeat in short cycles.
    unsigned state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 24);
    }
    // Joins on fields 1, 2 and 40, anchors, /M, /A, and limits of 0, 1, 3 and a million rows.
    for (const char* pOptions : {"/F /J1 /N2 /R3", "/J2 /M /R0 /ATOP", "/F /J40 /N1 /R1000000"}) {
        RunResult r = Gridleaf(pOptions, noise);
        EXPECT_EQ(r.status, 0) << pOptions;
        EXPECT_EQ(r.err, "") << pOptions;
    }
}

TEST(GridleafExecutable, EndToEnd) {
    // Cell text has < and > escaped while # passes. /N1 anchors only a first field free of quotes,
    // angle brackets and #, so the title "Name" gets one and "A<b>" and "B#" do not. Rome and ROME
    // fold to one group spanning two rows.
    RunResult r = RunExecutable(GRIDLEAF_EXE, "/F /J2 /N1", "Name\tTown\nA<b>\tRome\nB#\tROME\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Crlf("<TABLE BORDER>\n\n<TR>\n<TH><A NAME=\"Name\">Name</A></TH>\n<TH>Town</TH>\n</TR>\n"
                          "\n<TR>\n<TD>A&lt;b&gt;</TD>\n<TD ROWSPAN=2>Rome</TD>\n</TR>\n\n<TR>\n<TD>B#</TD>\n</TR>\n" +
                          std::string(kEnd)));
    r = RunExecutable(GRIDLEAF_EXE, "/?");
    EXPECT_EQ(r.out, Crlf(kHelp));
    EXPECT_EQ(r.status, 0);
    // An unknown option goes to standard error with the help line and status 1.
    r = RunExecutable(GRIDLEAF_EXE, "/Z");
    EXPECT_EQ(r.err, Crlf(Error("Invalid option \"/Z\".")));
    EXPECT_EQ(r.status, 1);
}

TEST(GridleafExecutable, DateFromTheClock) {
    TempFolder folder;
    folder.Write("t.htm", "at %DATE%!\n%TABLE%\n");
    // The executable takes the date from the clock, so only its shape is checked: weekday, month,
    // two-digit day, time and year, its own line end, then the template's "!" and the first row.
    RunResult r = RunExecutable(GRIDLEAF_EXE, "/D /T" + folder.Path("t.htm"), "x\n");
    EXPECT_EQ(r.status, 0);
    // "at Www Mmm dd hh:mm:ss yyyy" CR LF "!" CR LF, then the row.
    ASSERT_GE(r.out.size(), 33u) << r.out;
    // Each name is looked up with its trailing space, so a four-byte window matches only a whole
    // entry.
    const std::string days = "Sun Mon Tue Wed Thu Fri Sat ",
                      months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec ";
    EXPECT_EQ(r.out.substr(0, 3), "at ");
    EXPECT_NE(days.find(r.out.substr(3, 4)), std::string::npos);
    EXPECT_NE(months.find(r.out.substr(7, 4)), std::string::npos);
    // '9' stands for any digit and every other byte must appear as is, starting right after the
    // month at offset 11.
    const std::string shape = "99 99:99:99 9999\r\n!\r\n\r\n<TR>";
    for (size_t k = 0; k < shape.size(); ++k) {
        char c = r.out[11 + k];
        if (shape[k] == '9')
            EXPECT_TRUE(c >= '0' && c <= '9') << r.out;
        else
            EXPECT_EQ(c, shape[k]) << r.out;
    }
}

// The block path (threads share the input, tables are broken where their rows
// are joined) against the one-thread path.

// Records of up to six fields; field 2 holds join values from a small set in
// varied case, in runs short and long; some records are empty, cut at a NUL,
// or lines long enough to come in pieces; escapes, anchor breakers and bytes
// above 127 throughout; sometimes no final LF.
std::string RandomRecords(TestRandom& random, size_t records) {
    // Join keys include an empty one and ones that need escaping or keep an anchor off.
    static const char* const kKeys[] = {"rome", "Rome", "ROME", "oslo", "", "a&b", "<i>x</i>", "bern#1"};
    static const char* const kWords[] = {"Ann", "x&y", "<b>", "\"q\"", "", "\xe9t\xe9", "a longer text of words", "#7"};
    std::string text;
    // run counts the records still to share pKey; a new key and run length are drawn when it
    // reaches zero.
    unsigned run = 0;
    const char* pKey = kKeys[0];
    for (size_t i = 0; i < records; ++i) {
        if (run == 0) {
            pKey = kKeys[random.Below(8)];
            // One run in eight is long, 30 to 329 records, so groups can span many blocks; the
            // rest have 1 to 5.
            run = random.Below(8) == 0 ? 30 + random.Below(300) : 1 + random.Below(5);
        }
        --run;
        // Each record has a 1-in-60 chance of being an empty line, a long line or a NUL-cut line;
        // these still use up the run, and they can split its records into separate groups.
        switch (random.Below(60)) {
            case 0:
                text += "\n";
                continue;
            case 1:
                // 10001 to 22000 bytes of one of w, x or tab, past the 10001-byte piece size, so
                // the line is read in pieces; an all-tab line is many empty fields.
                text += std::string(10001 + random.Below(12000), "wx\t"[random.Below(3)]) + "\n";
                continue;
            case 2:
                // The nine bytes hold a NUL, so the record ends at "nul" and the rest of the line
                // is dropped.
                text += std::string("nul\0cut\tx", 9) + "\n";
                continue;
            default:
                break;
        }
        std::string record = kWords[random.Below(8)];
        const unsigned fields = 1 + random.Below(6);
        // Field 2 takes the run's key and fields 3 to 6 random words; a one-field record has no
        // field 2, which joins as empty.
        for (unsigned f = 2; f <= fields; ++f) record += std::string("\t") + (f == 2 ? pKey : kWords[random.Below(8)]);
        text += record + "\n";
    }
    // One input in three ends without a final LF.
    if (random.Below(3) == 0 && !text.empty()) text.pop_back();
    return text;
}

std::string RandomOptions(TestRandom& random) {
    // /J2 comes twice to weight it. Field 9 is empty in every record RandomRecords makes, so /J9
    // joins the whole input into one group; /J-1 groups on field 1 with no spans.
    static const char* const kJoins[] = {"", "/J2", "/J2", "/J1", "/J-1", "/J9"};
    // /R-2 and /R0 give every group a table of its own; the empty entry keeps the default limit.
    static const char* const kRows[] = {"", "/R0", "/R1", "/R2", "/R3", "/R7", "/R50", "/R-2", "/R400"};
    std::string options = std::string(kJoins[random.Below(6)]) + " " + kRows[random.Below(9)];
    if (random.Below(3) == 0) options += " /F";
    if (random.Below(4) == 0) options += " /D";
    if (random.Below(4) == 0) options += " /M";
    if (random.Below(4) == 0) options += " /N" + std::to_string(1 + random.Below(3));
    if (random.Below(4) == 0) options += " /ATOP";
    return options;
}

// Runs with the given plan on input handed out in chunks of varying size, or
// with an output whose every write fails. A frame body of 0 keeps the program's own.
RunResult RunPlanned(const std::string& commandLine, const std::string& input, const TestPlan& plan,
                     bool fFailingOutput = false) {
    ChunkedBuf source(input);
    std::istream in(&source);
    std::ostringstream out, err;
    FailingBuf failing;
    std::ostream failingOut(&failing);
    GivePlan(in, &plan);
    RunResult r;
    // With the failing output nothing reaches out, so r.out stays empty.
    r.status = RunGridleaf(SplitCommandLine(commandLine), in, fFailingOutput ? failingOut : out, err, FixedTime());
    r.out = out.str();
    r.err = err.str();
    return r;
}
RunResult RunPlanned(const std::string& commandLine, const std::string& input, size_t threads, size_t blockSize,
                     bool fFailingOutput = false, size_t frameBody = 0) {
    TestPlan plan;
    plan.threads = threads;
    plan.blockSize = blockSize;
    plan.frameBody = frameBody;
    return RunPlanned(commandLine, input, plan, fFailingOutput);
}

// What GRIDLEAF writes on standard output, made as plainly as can be: lines of
// the input as pieces, groups of equal join values, tables of whole groups.
// Takes the options RandomOptions gives, and input without CR or Ctrl-Z.
class PlainTables {
public:
    // Each option is read as a letter at index 1 and a value after it; an empty value counts as 0,
    // so "/R" acts as /R0. Only the letters RandomOptions uses are known, and any other fails the
    // test.
    explicit PlainTables(const std::string& options) {
        std::istringstream words(options);
        std::string word;
        while (words >> word) {
            const std::string value = word.substr(2);
            // std::stoll keeps /R values past the int range.
            const auto number = [&] { return value.empty() ? 0 : std::stoll(value); };
            switch (word[1]) {
                case 'J':
                    join = static_cast<int>(number());
                    break;
                case 'N':
                    anchor = static_cast<int>(number());
                    break;
                case 'R':
                    limit = number();
                    break;
                case 'F':
                    fTitle = true;
                    break;
                case 'D':
                    fNoTable = true;
                    break;
                case 'M':
                    fMarkup = true;
                    break;
                case 'A':
                    fAlign = true;
                    align = value;
                    break;
                default:
                    ADD_FAILURE() << word;
            }
        }
    }

    // Input becomes pieces, pieces become records, records become groups, and a new table opens
    // whenever a group would take the rows past the limit.
    std::string Write(const std::string& input) const {
        std::vector<std::vector<std::string>> records;
        for (size_t at = 0; at < input.size();) {
            // A piece: up to and with the LF, at most 10001 bytes; its record ends at a NUL.
            size_t end = std::min(input.find('\n', at) == std::string::npos ? input.size() : input.find('\n', at) + 1,
                                  at + 10001);
            std::string piece = input.substr(at, end - at);
            at = end;
            // The record is the piece up to its first LF or NUL, whichever comes first; find gives
            // npos when absent, so min keeps the whole piece. Worked: a 15000-byte line gives a
            // record of 10001 bytes, then one of 4999.
            piece = piece.substr(0, std::min(piece.find('\n'), piece.find('\0')));
            records.push_back(Split(piece));
        }
        // Without /F the heading row has no cells; /A adds VALIGN to it as to every row.
        std::string heading = fAlign ? "\n<TR VALIGN=" + align + ">\n</TR>\n" : "\n<TR>\n</TR>\n";
        if (fTitle && !records.empty()) {
            // The title record becomes the heading: letter H, join 0 so no cell is dropped or
            // spanned; anchors still apply.
            heading = Row(records.front(), 'H', 0, 1);
            records.erase(records.begin());
        }
        std::string out;
        long long rows = 0;
        bool fStarted = false;
        for (size_t first = 0; first < records.size();) {
            size_t end = first + 1;
            // A group grows while each record's folded join field equals the one before it; join 0
            // makes every record its own group, and a negative join compares field 1.
            while (join != 0 && end < records.size() &&
                   Folded(Field(records[end], join)) == Folded(Field(records[end - 1], join)))
                ++end;
            const auto count = static_cast<long long>(end - first);
            // A new table opens at the first group and whenever the group would pass the limit, so
            // a limit of 0 or less gives every group a table, and a group larger than the limit
            // goes whole into a fresh one. Worked with /R3 and groups of 2, 2, 1: tables of 2 and
            // 3 rows.
            if (!fStarted || rows + count > limit) {
                // /D drops table tags and headings but keeps the same grouping.
                if (fStarted && !fNoTable) out += "</TABLE>\n\n<P>\n";
                if (!fNoTable) out += "<TABLE BORDER>\n" + heading;
                fStarted = true;
                rows = 0;
            }
            // The group's first row carries the span; later rows get span 0, which drops their
            // join cell.
            for (size_t i = first; i < end; ++i) out += Row(records[i], 'D', join, i == first ? count : 0);
            rows += count;
            first = end;
        }
        if (fStarted && !fNoTable) out += "</TABLE>\n";
        return Crlf(out);
    }

    // The rows of a group of records, the first spanning them all.
    std::string Group(const std::vector<std::string>& group) const {
        // Used for /D expectations: one group's rows with no table around them, line ends in CR
        // LF.
        std::string rows;
        for (size_t i = 0; i < group.size(); ++i)
            rows += Row(Split(group[i]), 'D', join, i == 0 ? static_cast<long long>(group.size()) : 0);
        return Crlf(rows);
    }

private:
    // A record always has at least one field: an empty record gives a single empty cell, and n
    // tabs give n+1 fields.
    static std::vector<std::string> Split(const std::string& record) {
        std::vector<std::string> fields(1);
        for (char c : record) {
            if (c == '\t')
                fields.emplace_back();
            else
                fields.back() += c;
        }
        return fields;
    }
    static std::string Field(const std::vector<std::string>& fields, int number) {
        // A number below 1 picks field 1; a field past the end reads as empty, so absent and empty
        // join values match.
        const size_t i = number < 1 ? 0 : static_cast<size_t>(number - 1);
        return i < fields.size() ? fields[i] : "";
    }
    static std::string Folded(std::string text) {
        // Only ASCII a to z are raised; bytes above 127 compare as they are.
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return text;
    }

    std::string Row(const std::vector<std::string>& fields, char letter, int joinField, long long span) const {
        const std::string cell(1, letter);
        std::string row = fAlign ? "\n<TR VALIGN=" + align + ">\n" : "\n<TR>\n";
        for (size_t i = 0; i < fields.size(); ++i) {
            const std::string& text = fields[i];
            // fJoin is never true for a joinField of 0 or less, as field numbers start at 1.
            const bool fJoin = static_cast<int>(i + 1) == joinField;
            // Rows after a group's first leave out the join cell, which the first row spans over
            // them.
            if (fJoin && span == 0) continue;
            // A span of 1 writes a plain cell, so a group of one has no ROWSPAN.
            row += fJoin && span > 1 ? "<T" + cell + " ROWSPAN=" + std::to_string(span) + ">" : "<T" + cell + ">";
            if (text.empty()) {
                row += "&nbsp;";
            } else {
                // Anchors go only on a non-empty field of the /N number without ", <, > or #; the
                // NAME holds the raw text while the cell text below is escaped unless /M.
                const bool fAnchor =
                    static_cast<int>(i + 1) == anchor && text.find_first_of("\"<>#") == std::string::npos;
                if (fAnchor) row += "<A NAME=\"" + text + "\">";
                for (char c : text)
                    row += fMarkup    ? std::string(1, c)
                           : c == '&' ? "&amp;"
                           : c == '<' ? "&lt;"
                           : c == '>' ? "&gt;"
                                      : std::string(1, c);
                if (fAnchor) row += "</A>";
            }
            row += "</T" + cell + ">\n";
        }
        return row + "</TR>\n";
    }

    int join = 0;
    int anchor = 0;
    // 32000 rows a table when no /R is given.
    long long limit = 32000;
    bool fTitle = false;
    bool fNoTable = false;
    bool fMarkup = false;
    bool fAlign = false;
    std::string align;
};

TEST(GridleafBlocks, SameAsPlainTablesOnRandomInputs) {
    // On one thread and on several, in blocks from a few bytes (a line each) to a
    // few thousand and the program's own, with frames from a byte to the program's own.
    TestRandom random(18);
#ifdef KESTO_SANITIZED
    const int rounds = 60;  // the fuzz target's differential runs take it further
#else
    const int rounds = 300;
#endif
    for (int round = 0; round < rounds; ++round) {
        const std::string input = RandomRecords(random, 20 + random.Below(600));
        const std::string options = RandomOptions(random);
        const std::string expected = PlainTables(options).Write(input);
        // Odd rounds use blocks of up to 4000 bytes, even rounds up to 200, so both line-sized and
        // many-line blocks occur.
        const size_t blockSize = 1 + random.Below(round % 2 ? 4000 : 200);
        // Every third round keeps the program's own frame body; the others pick 1 to 100 or to
        // 3000 bytes.
        const size_t frameBody = round % 3 == 0 ? 0 : 1 + random.Below(round % 2 ? 3000 : 100);
        // Every fourth round runs one thread, the rest two to four.
        const size_t threads = round % 4 == 0 ? 1 : 2 + random.Below(3);
        const std::string name = "round " + std::to_string(round) + ": " + options + ", " + std::to_string(threads) +
                                 " threads, blocks of " + std::to_string(blockSize) + ", frames of " +
                                 std::to_string(frameBody);
        RunResult r = RunPlanned(options, input, threads, blockSize, false, frameBody);
        // FirstDifference is empty when the two agree; ASSERT stops at the first round that does
        // not.
        ASSERT_EQ(FirstDifference(r.out, expected), "") << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(r.status, 0) << name;
    }
}

TEST(GridleafBlocks, EveryScanFormWritesThePlainTables) {
    // The run's scan form reads the input and escapes the cells.
    TestRandom random(31);
    // Every form RunnableScanForms gives is run on the same input and options and must write the
    // model's output.
    const std::vector<ScanForm> forms = RunnableScanForms();
    for (int round = 0; round < 40; ++round) {
        const std::string input = RandomRecords(random, 20 + random.Below(300));
        const std::string options = RandomOptions(random);
        const std::string expected = PlainTables(options).Write(input);
        for (const ScanForm& form : forms) {
            TestPlan plan;
            plan.threads = 1 + random.Below(2);
            plan.blockSize = 1 + random.Below(2000);
            plan.frameBody = 1 + random.Below(2000);
            plan.pScan = &form;
            RunResult r = RunPlanned(options, input, plan);
            ASSERT_EQ(FirstDifference(r.out, expected), "")
                << "round " << round << ": " << options << ", " << form.pName;
        }
    }
}

// Plans that cut a small input every way: one thread or several, blocks and
// frames from a byte on, and the program's own sizes.
struct Cutting {
    size_t threads;
    size_t blockSize;
    size_t frameBody;  // 0: the program's own
};
// Blocks of 1 byte put a block end after every byte; frame bodies of 1 and 7 end a frame after
// almost every record.
const Cutting kCuttings[] = {{1, 1, 0}, {1, 1, 1}, {1, 1, 7}, {2, 1, 1}, {3, 16, 30}, {2, 1000, 0}, {2, 300, 200}};

std::string CuttingName(const Cutting& cutting) {
    return std::to_string(cutting.threads) + " threads, blocks of " + std::to_string(cutting.blockSize) +
           ", frames of " + std::to_string(cutting.frameBody);
}

// The rows of the groups given (records joined by '|') as options make them.
std::string GroupRows(const std::string& options, const std::vector<std::string>& groups) {
    // PlainTables gives each group's rows under the options' join, anchor and escape rules;
    // records given here must not hold '|', the separator.
    const PlainTables plain(options);
    std::string rows;
    for (const std::string& group : groups) {
        std::vector<std::string> records;
        for (size_t at = 0;;) {
            const size_t bar = group.find('|', at);
            records.push_back(group.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        rows += plain.Group(records);
    }
    return rows;
}

TEST(GridleafGroups, EqualJoinValuesWhereverBlocksAndFramesEnd) {
    // Each case: input, join field, and the groups it makes (records joined by '|').
    struct GroupCase {
        const char* pName;
        std::string input;
        int join;
        std::vector<std::string> groups;
    };
    const std::string piece(10001, 'x');
    // The piece case: "\n\nx\0y\nx\n", 10001 x and an LF give records "", "", "x" cut at the NUL,
    // "x", the 10001-byte piece, and an empty record from the lone LF after it.
    const std::vector<GroupCase> cases = {
        {"join values compared with case folded",
         "Ann\tRome\nBob\tROME\nCy\tOslo\n",
         2,
         {"Ann\tRome|Bob\tROME", "Cy\tOslo"}},
        {"no join field: a group a record", "a\tx\nb\tx\nc\tx\n", 0, {"a\tx", "b\tx", "c\tx"}},
        {"empty and absent join fields are equal", "a\t\nb\nc\tz\n", 2, {"a\t|b", "c\tz"}},
        {"a negative join number compares the first fields", "k\t1\nK\t2\nm\t3", -4, {"k\t1|K\t2", "m\t3"}},
        {"only a to z fold", "\xe9\n\xc9\n\xe9\n", 1, {"\xe9", "\xc9", "\xe9"}},
        {"empty input", "", 1, {}},
        {"each record compared with the one before it",
         "1\ta\n2\ta\n3\tb\n4\tb\n5\tb\n6\ta\n",
         2,
         {"1\ta|2\ta", "3\tb|4\tb|5\tb", "6\ta"}},
        {"empty records, records cut at NUL, pieces of a long line",
         std::string("\n\nx\0y\nx\n", 8) + piece + "\n",
         0,
         {"", "", "x", "x", piece, ""}},
        {"empty records and records cut at NUL joined", std::string("\n\nx\0y\nx\n", 8), -1, {"|", "x|x"}},
    };
    for (const GroupCase& c : cases) {
        // /D so the output is the rows alone, as GroupRows builds them; a join of 0 passes no /J.
        const std::string options = c.join ? "/D /J" + std::to_string(c.join) : "/D";
        const std::string expected = GroupRows(options, c.groups);
        for (const Cutting& cutting : kCuttings) {
            RunResult r = RunPlanned(options, c.input, cutting.threads, cutting.blockSize, false, cutting.frameBody);
            EXPECT_EQ(FirstDifference(r.out, expected), "") << c.pName << ", " << CuttingName(cutting);
            EXPECT_EQ(r.status, 0) << c.pName;
        }
    }
}

TEST(GridleafGroups, RowsPastTheFrameBody) {
    // Groups of 1 to 37 records, between tables of 5, 40 and 32000 rows; a
    // frame ends after the group that takes it past its body, or after a record.
    std::string input;
    // Group g has 1 + g % 37 records, so sizes run 1 to 37, then 1 to 23; field 3, "<&>", checks
    // escaping on every row.
    for (int g = 0; g < 60; ++g)
        for (int i = 0; i <= g % 37; ++i) input += std::to_string(i) + "\tk" + std::to_string(g) + "\t<&>\n";
    for (const char* pOptions : {"/J2 /R5", "/J2 /R40 /F", "/J2 /N2", "/R5", "/R40 /D", "/J2 /R-1"}) {
        const std::string expected = PlainTables(pOptions).Write(input);
        for (const Cutting& cutting : kCuttings) {
            RunResult r = RunPlanned(pOptions, input, cutting.threads, cutting.blockSize, false, cutting.frameBody);
            EXPECT_EQ(FirstDifference(r.out, expected), "") << pOptions << ", " << CuttingName(cutting);
        }
        // One thread with larger frames, from 50 to 20000 bytes.
        for (size_t frameBody : {50, 400, 2000, 20000}) {
            RunResult r = RunPlanned(pOptions, input, 1, 1, false, frameBody);
            EXPECT_EQ(FirstDifference(r.out, expected), "") << pOptions << ", one thread, frames of " << frameBody;
        }
    }
}

TEST(GridleafGroups, LargeGroupsBetweenSmallOnes) {
    // Groups far larger than a block of record storage, each followed by a small
    // group that reuses the storage.
    std::string input;
    std::vector<std::string> groups;
    for (int g = 0; g < 3; ++g) {
        std::string group;
        // Groups 0 and 2 have 20000 records and group 1 five; each is followed by a one-field solo
        // record whose field 1 differs from every k key.
        const int records = g == 1 ? 5 : 20000;
        for (int i = 0; i < records; ++i) {
            // 0 to 36 bytes of v padding vary the record lengths.
            const std::string record = "k" + std::to_string(g) + "\t" + std::to_string(i) + std::string(i % 37, 'v');
            input += record + "\n";
            group += (i ? "|" : "") + record;
        }
        groups.push_back(group);
        input += "solo" + std::to_string(g) + "\n";
        groups.push_back("solo" + std::to_string(g));
    }
    const std::string expected = GroupRows("/D /J1", groups);
    for (const Cutting& cutting : {Cutting{1, 1, 0}, Cutting{2, 4096, 1000}}) {
        RunResult r = RunPlanned("/D /J1", input, cutting.threads, cutting.blockSize, false, cutting.frameBody);
        EXPECT_EQ(FirstDifference(r.out, expected), "") << CuttingName(cutting);
    }
}

TEST(GridleafBlocks, OneGroupOverManyBlocks) {
    // A group far larger than a block, between small ones: it is written once,
    // whole, with the span of all its records.
    std::string input = "a\tk\n";
    // "a\tk" and the 5000 records alternating K and k fold into one group of 5001; "c\tk" after
    // "b\tz" starts a new group, since only neighbours are compared.
    for (int i = 0; i < 5000; ++i) input += std::to_string(i) + (i % 2 ? "\tK\n" : "\tk\n");
    input += "b\tz\nc\tk\n";
    // /R5001 with /F: the title takes "a\tk", the group has 5000 records, b brings 5001 and c
    // opens the next table. /R5002: the 5001-record group plus b fills 5002 rows and c opens the
    // next.
    for (const char* pOptions : {"/J2", "/J2 /R3", "/J2 /R5001 /F", "/J2 /R5002", "/R100", "/J2 /N2 /D"}) {
        const std::string expected = PlainTables(pOptions).Write(input);
        for (size_t threads : {1, 2}) {
            RunResult r = RunPlanned(pOptions, input, threads, 64, false, 64);
            EXPECT_EQ(FirstDifference(r.out, expected), "") << pOptions << ", " << threads << " threads";
            EXPECT_EQ(r.status, 0) << pOptions;
        }
    }
    // Without /F the span is 5001, the a record included.
    EXPECT_NE(RunPlanned("/J2", input, 2, 64).out.find("<TD ROWSPAN=5001>k</TD>"), std::string::npos);
}

TEST(GridleafBlocks, FailingOutputAndInput) {
    TestRandom random(5);
    const std::string input = RandomRecords(random, 3000);
    for (const char* pOptions : {"/R10", "/J2 /R10", "/F /J1"}) {
        // Both runs write to an output whose every write fails; one thread and two must report the
        // same error, with status 1.
        RunResult alone = RunPlanned(pOptions, input, 1, 100, true, 100);
        RunResult shared = RunPlanned(pOptions, input, 2, 100, true, 100);
        EXPECT_EQ(shared.err, alone.err) << pOptions;
        EXPECT_EQ(shared.err, "Can't write to standard output.\r\n") << pOptions;
        EXPECT_EQ(shared.status, 1) << pOptions;
    }
    // A read error ends the input where it stands; what came before is written.
    for (const char* pOptions : {"/R10", "/J2 /R7"}) {
        // Index 0 holds the one-thread run, index 1 the two-thread run.
        std::string outputs[2], errors[2];
        for (size_t threads : {1, 2}) {
            FailingInputBuf source(input);
            std::istream in(&source);
            std::ostringstream out, err;
            TestPlan plan;
            plan.threads = threads;
            plan.blockSize = 100;
            plan.frameBody = 50;
            GivePlan(in, &plan);
            EXPECT_EQ(RunGridleaf(SplitCommandLine(pOptions), in, out, err, FixedTime()), 1) << pOptions;
            outputs[threads - 1] = out.str();
            errors[threads - 1] = err.str();
        }
        // Two threads must write exactly what one writes before the failure.
        EXPECT_EQ(FirstDifference(outputs[1], outputs[0]), "") << pOptions;
        EXPECT_EQ(errors[1], errors[0]) << pOptions;
        EXPECT_EQ(errors[1], "Can't read from standard input.\r\n") << pOptions;
    }
}

using NamedTexts = std::vector<std::pair<std::string, std::string>>;

// Every file of the folder with its bytes; the folder is emptied.
NamedTexts TakeFiles(const std::string& dir) {
    // Names are sorted so ExpectSameFiles can compare lists position by position; the folder is
    // then removed and made again for the next run.
    NamedTexts files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        files.emplace_back(entry.path().filename(), text.str());
    }
    std::sort(files.begin(), files.end());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    return files;
}

// The same file names, each with the same bytes.
void ExpectSameFiles(const NamedTexts& actual, const NamedTexts& expected, const std::string& name) {
    // Names are compared first and ASSERT leaves the function on a mismatch, so the byte
    // comparison below pairs only files of equal name.
    std::vector<std::string> actualNames, expectedNames;
    for (const auto& file : actual) actualNames.push_back(file.first);
    for (const auto& file : expected) expectedNames.push_back(file.first);
    ASSERT_EQ(actualNames, expectedNames) << name;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(FirstDifference(actual[i].second, expected[i].second), "") << name << ": " << actual[i].first;
}

TEST_F(GridleafFiles, BlockPathWritesTheSamePages) {
    Write("t.htm", "<H1>%PAGE%</H1>\n%TABLE%\n<P>%PAGE% %DATE%</P>\n");
    const std::string pages = Path("pages");
    std::filesystem::create_directory(pages);
    TestRandom random(8);
    for (int round = 0; round < 40; ++round) {
        const std::string input = RandomRecords(random, 50 + random.Below(400));
        const std::string options =
            RandomOptions(random) + " /O" + pages + "/p" + (round % 2 ? " /T" + Path("t.htm") : "");
        const size_t blockSize = 1 + random.Below(1000);
        // The one-thread run is the reference; the two-thread run also takes a random frame body.
        RunResult alone = RunPlanned(options, input, 1, blockSize);
        auto aloneFiles = TakeFiles(pages);
        RunResult shared = RunPlanned(options, input, 2, blockSize, false, 1 + random.Below(500));
        auto sharedFiles = TakeFiles(pages);
        EXPECT_EQ(shared.status, alone.status) << options;
        EXPECT_EQ(shared.err, alone.err) << options;
        ExpectSameFiles(sharedFiles, aloneFiles, options);
        // Stops at the first failing round to keep the report short.
        if (HasFailure()) return;
    }
}

TEST_F(GridleafFiles, ExecutableSharesLargeInputs) {
    // Larger than a block of the built program, from a file: the threads share
    // it (where there are two processors) and write what one thread writes.
    TestRandom random(3);
    const std::string input = RandomRecords(random, 3000);
    // More than 2^19 bytes, four times the 2^17-byte blocks of the reference run.
    ASSERT_GT(input.size(), size_t(1) << 19);
    Write("in.txt", input);
    Write("t.htm", "<H1>%PAGE%</H1>\n%TABLE%\n<P>%PAGE%</P>\n");
    for (const char* pOptions : {"/R1000", "/F /J2 /R7", "/J2 /N2 /M /ATOP", "/J1 /R1 /D", "/R0"}) {
        RunResult alone = RunPlanned(pOptions, input, 1, size_t(1) << 17);
        // The built program reads in.txt on standard input with its own thread count and sizes.
        RunResult r = RunExecutableOnStdin(GRIDLEAF_EXE, pOptions, Path("in.txt").c_str());
        EXPECT_EQ(r.status, 0) << pOptions;
        EXPECT_EQ(r.err, "") << pOptions;
        EXPECT_EQ(FirstDifference(r.out, alone.out), "") << pOptions;
    }
    const std::string pages = Path("pages");
    std::filesystem::create_directory(pages);
    const std::string options = "/F /J2 /R700 /O" + pages + "/p /T" + Path("t.htm");
    RunPlanned(options, input, 1, size_t(1) << 17);
    auto aloneFiles = TakeFiles(pages);
    RunResult r = RunExecutableOnStdin(GRIDLEAF_EXE, options, Path("in.txt").c_str());
    EXPECT_EQ(r.status, 0);
    auto files = TakeFiles(pages);
    // More than three page files, so the comparison covers several page breaks.
    EXPECT_GT(files.size(), 3u);
    ExpectSameFiles(files, aloneFiles, options);
}

// Runs with the given plan on input that fails to read after its text.
RunResult RunCutOff(const std::string& commandLine, const std::string& input, size_t threads, size_t blockSize) {
    // Like RunPlanned, but the input fails after its text and frames are as large as blocks.
    FailingInputBuf source(input);
    std::istream in(&source);
    std::ostringstream out, err;
    TestPlan plan;
    plan.threads = threads;
    plan.blockSize = blockSize;
    plan.frameBody = blockSize;
    GivePlan(in, &plan);
    RunResult r;
    r.status = RunGridleaf(SplitCommandLine(commandLine), in, out, err, FixedTime());
    r.out = out.str();
    r.err = err.str();
    return r;
}

TEST_F(GridleafFiles, ReadErrorMidLineCommitsNoCutOffPage) {
    // Groups of three on field 2, ten groups a table: page 9 holds records 240
    // to 269. The input fails in the middle of record 250: pages 1 to 8 stay as
    // the whole input makes them, page 9 is not put in place over an earlier one,
    // and standard output ends before the group that was cut off.
    std::string input;
    // Record i has join value k(i/3), so records 3m to 3m+2 form a group: 249, 250 and 251 share
    // k83.
    for (int i = 0; i < 400; ++i) input += std::to_string(i) + "\tk" + std::to_string(i / 3) + "\tsome text\n";
    // "250\tk83\tso" is 10 bytes long, so the cut input ends right after "so", in the middle of
    // record 250.
    const std::string cut = input.substr(0, input.find("250\tk83\tso") + 10);
    const std::string pages = Path("pages");
    std::filesystem::create_directory(pages);
    // /R30 without /J makes groups of one record, so pages still hold 30 records and break at the
    // same places.
    for (const char* pOptions : {"/J2 /R30", "/R30"}) {
        const std::string options = std::string(pOptions) + " /O" + pages + "/p";
        RunPlanned(options, input, 1, 1000);
        NamedTexts whole;
        for (auto& file : TakeFiles(pages))
            if (file.first.size() == 5 || (file.first.size() == 6 && file.first[1] < '9')) whole.push_back(file);
        ASSERT_EQ(whole.size(), 8u);  // p.htm, p2.htm to p8.htm
        // The expected folder: pages 1 to 8 as the whole input makes them, and p9.htm still
        // holding the earlier text written before each run.
        whole.emplace_back("p9.htm", "earlier page\n");
        for (size_t threads : {1, 2})
            for (size_t blockSize : {64, 1000}) {
                const std::string name =
                    options + ", " + std::to_string(threads) + " threads, blocks of " + std::to_string(blockSize);
                // Written anew before every run, since TakeFiles empties the folder.
                std::ofstream(pages + "/p9.htm") << "earlier page\n";
                RunResult r = RunCutOff(options, cut, threads, blockSize);
                EXPECT_EQ(r.status, 1) << name;
                EXPECT_EQ(r.err, "Can't read from standard input.\r\n") << name;
                ExpectSameFiles(TakeFiles(pages), whole, name);
            }
    }
    // Standard output must end before the row of 249, the first record of the group that was cut.
    const std::string whole = RunPlanned("/J2 /R30", input, 1, 1000).out;
    const std::string before = whole.substr(0, whole.find("\r\n<TR>\r\n<TD>249</TD>"));
    for (size_t threads : {1, 2}) {
        RunResult r = RunCutOff("/J2 /R30", cut, threads, 64);
        EXPECT_EQ(FirstDifference(r.out, before), "") << threads;
        EXPECT_EQ(r.status, 1);
    }
}

}  // namespace
