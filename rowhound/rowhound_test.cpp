#include "rowhound.h"

#include <gtest/gtest.h>

#include <string>

#include "cases.h"
#include "testing.h"

namespace {

RunResult Hound(const std::string& commandLine, const std::string& input = "") {
    return RunInProcess(RunRowhound, commandLine, input);
}

const std::string kHelp = Golden("rowhound/help.txt");

std::string HelpText() { return Crlf(kHelp); }

std::string Usage(const std::string& message) { return Crlf(message + "\nType \"ROWHOUND /?\" for help.\n"); }

// ---- the wildcard matcher, through /P on field 1 ----

// True when ROWHOUND /P 1 pattern selects the one-field record text.
bool Matches(const std::string& text, const std::string& pattern) {
    RunResult r = RunInProcess(RunRowhound, Arguments{"/P", "1", pattern}, text + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.empty() || r.out == text + "\r\n") << r.out;
    return !r.out.empty();
}

struct MatchCase {
    const char* pText;
    const char* pPattern;
    bool fMatch;
};

TEST(WildcardMatch, Table) {
    const MatchCase cases[] = {
        {"ABC", "a*", true},
        {"abc", "*c", true},
        {"Bass", "*s", true},
        {"aXXbYYc", "a*b*c", true},
        {"x", "?", true},
        {"", "*", true},
        {"", "", true},
        {"ab", "*?", true},
        {"x", "**x", true},
        {"banana", "*A*", true},
        {"a", "a?", false},
        {"a", "", false},
        {"", "?", false},
        {"a", "*a*a", false},
        {"ab", "ab*b", false},
        {"ba", "a*", false},
        // exact stretches and case
        {"Hello", "hELLO", true},
        {"Hello", "Hell", false},
        {"Hell", "Hello", false},
        {"hello", "h?llo", true},
        {"hllo", "h?llo", false},
        // a segment between stars at its leftmost place, the last one at the end
        {"abcabc", "*bc*c", true},
        {"aab", "*ab", true},
        {"abab", "a*ab", true},
        {"abxab", "*ab*ab", true},
        {"abxa", "*ab*ab", false},
        {"xyz", "*y*", true},
        {"xyz", "*q*", false},
        {"abc", "a*?*c", true},
        {"ac", "a*?*c", false},
        {"abc", "???", true},
        {"abcd", "???", false},
        {"ab", "***", true},
        {"a*b", "a*b", true},
        // only a-z fold; every other byte equals itself
        {"\xe9t\xe9", "\xc9T\xc9", false},
        {"\xe9t\xe9", "\xe9T\xe9", true},
        {"[", "{", false},
        {"\xff", "?", true},
        {"@", "`", false},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(Matches(c.pText, c.pPattern), c.fMatch)
            << "text=\"" << c.pText << "\" pattern=\"" << c.pPattern << "\"";
}

TEST(WildcardMatch, LongTextsDoNotOverrun) {
    std::string text(kMaxLineLength, 'a');
    EXPECT_TRUE(Matches(text, "*a*a*a"));
    EXPECT_FALSE(Matches(text, "*b*a"));
    EXPECT_FALSE(Matches(text, "*a*b"));
    EXPECT_TRUE(Matches(text, std::string(kMaxLineLength, '?')));
    EXPECT_FALSE(Matches(text, std::string(kMaxLineLength + 1, '?')));
    EXPECT_FALSE(Matches(text, std::string(kMaxLineLength - 1, '?')));
}

// ---- selecting records ----

const char kTable[] =
    "Smith\tJohn\t42\n"
    "SMITH\tanna\t\n"
    "smithers\tBob\t7\n"
    "Jones\t/x\n"
    "ab\tab\tab\n"
    "\xc9mile\t\xe9t\xe9\t1\n";

struct FilterCase {
    const char* pCommandLine;
    const char* pExpected;
};

TEST(RowhoundFilter, SelectsRecords) {
    const FilterCase cases[] = {
        {"", kTable},
        {"/F", kTable},
        {"1 smith", "Smith\tJohn\t42\nSMITH\tanna\t\n"},
        {"/N 1 smith", "smithers\tBob\t7\nJones\t/x\nab\tab\tab\n\xc9mile\t\xe9t\xe9\t1\n"},
        {"/P 1 smith*", "Smith\tJohn\t42\nSMITH\tanna\t\nsmithers\tBob\t7\n"},
        {"/NP 1 smith*", "Jones\t/x\nab\tab\tab\n\xc9mile\t\xe9t\xe9\t1\n"},
        {"/P 1 a* /N 1 ab", ""},
        {"/P 1 s* /N 1 SMITHERS", "Smith\tJohn\t42\nSMITH\tanna\t\n"},
        // empty pattern: the field is empty or missing
        {"3 \"\"", "SMITH\tanna\t\nJones\t/x\n"},
        {"/N 3 \"\"", "Smith\tJohn\t42\nsmithers\tBob\t7\nab\tab\tab\n\xc9mile\t\xe9t\xe9\t1\n"},
        {"/P 2 *", kTable},
        {"/P 9 *", kTable},
        {"/P 9 ?", ""},
        {"2147483647 \"\"", kTable},
        {"/P 99999 ?", ""},
        // a pattern that looks like an option is still a pattern
        {"2 /x", "Jones\t/x\n"},
        {"2 /?", ""},
        {"2 -", ""},
        // the negation applies to the next criterion only; trailing switches do nothing
        {"/N 1 jones 2 ab", "ab\tab\tab\n"},
        {"1 jones /N", "Jones\t/x\n"},
        {"1 jones /F", "Smith\tJohn\t42\nJones\t/x\n"},
        // * and ? are ordinary characters in an exact pattern
        {"1 ?mith", ""},
        // only a-z fold
        {"1 \xe9mile", ""},
        {"1 \xc9MILE", "\xc9mile\t\xe9t\xe9\t1\n"},
        // a field argument without a pattern makes no criterion
        {"1", kTable},
        {"2x john", "Smith\tJohn\t42\n"},
        {"\" -5\" ab", "ab\tab\tab\n"},
    };
    for (const FilterCase& c : cases) {
        ExpectWrites(Hound(c.pCommandLine, kTable), c.pExpected, c.pCommandLine);
    }
}

TEST(RowhoundFilter, EveryCriterionCountsBeyondTwenty) {
    std::string input = "a\n";
    std::string all;
    for (int i = 0; i < 30; ++i) all += "1 a ";
    EXPECT_EQ(Hound(all, input).out, Crlf(input));
    EXPECT_EQ(Hound(all + "1 b", input).out, "");
    EXPECT_EQ(Hound(all + "/N 1 a", input).out, "");
    EXPECT_EQ(Hound(all + "/P 1 ?", input).out, Crlf(input));
}

TEST(RowhoundFilter, TitleLineAndNames) {
    const std::string input = "Name\tCity\nann\tOslo\nbob\tRome\nOSLO\tRome\n";
    RunResult r = Hound("/F city rome", input);
    EXPECT_EQ(r.out, Crlf("Name\tCity\nbob\tRome\nOSLO\tRome\n"));
    EXPECT_EQ(r.status, 0);

    // the title line is written even though it does not match, and never tested
    r = Hound("/F /N 1 name", input);
    EXPECT_EQ(r.out, Crlf("Name\tCity\nann\tOslo\nbob\tRome\nOSLO\tRome\n"));
    r = Hound("1 name /F", input);
    EXPECT_EQ(r.out, Crlf("Name\tCity\n"));

    // names and numbers mixed, negation on a name
    r = Hound("/F /N NAME bob 2 rome", input);
    EXPECT_EQ(r.out, Crlf("Name\tCity\nOSLO\tRome\n"));
}

TEST(RowhoundCommandLine, APatternIsNeverAnOption) {
    // a pattern of /? is not a help request
    RunResult r = Hound("1 /?", "/?\nx\n");
    EXPECT_EQ(r.out, Crlf("/?\n"));
    EXPECT_EQ(r.status, 0);
}

// ---- awkward input ----

TEST(RowhoundInput, EachPieceOfALongLineIsTestedOnItsOwn) {
    const std::string line25000 = std::string(10001, 'a') + std::string(10001, 'b') + std::string(4998, 'c');
    EXPECT_EQ(Hound("/P 1 c*", line25000 + "\n").out, Crlf(std::string(4998, 'c') + "\n"));
    EXPECT_EQ(Hound("/P 1 *b", line25000).out, Crlf(std::string(10001, 'b') + "\n"));
}

TEST(RowhoundInput, OddBytes) {
    // binary bytes pass unchanged
    std::string binary;
    for (int c = 1; c < 256; ++c)
        if (c != '\n' && c != '\r' && c != 26) binary += static_cast<char>(c);
    EXPECT_EQ(Hound("/P 1 *", binary + "\n").out, Crlf(binary + "\n"));
    EXPECT_EQ(Hound("/F", "").out, "");
    EXPECT_EQ(Hound("/P 1 * /P 2 ? /P 3 **", "\t\t\na\tb\tc\n").out, Crlf("a\tb\tc\n"));
}

// ---- the built program ----

TEST(RowhoundExecutable, EndToEnd) {
    const std::string input = "Name\tCity\r\nann\tOslo\r\nbob\tRome\r\nRob\tRoma\r\n";
    RunResult r = RunExecutable(ROWHOUND_EXE, "/F /P name ?OB /N City roma", input);
    EXPECT_EQ(r.out, Crlf("Name\tCity\nbob\tRome\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = RunExecutable(ROWHOUND_EXE, "\"/F\" \"Ci ty\" x", input);
    EXPECT_EQ(r.out, Crlf("Name\tCity\n"));
    EXPECT_EQ(r.err, Usage("Field name \"Ci ty\" does not exist."));
    EXPECT_EQ(r.status, 1);

    r = RunExecutable(ROWHOUND_EXE, "-h", "");
    EXPECT_EQ(r.out, HelpText());
    EXPECT_EQ(r.status, 0);

    // all letters count: /help holds the invalid letter E
    r = RunExecutable(ROWHOUND_EXE, "/help", "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Usage("Invalid option \"/help\"."));
    EXPECT_EQ(r.status, 1);
}

}  // namespace
