/*
 * Checks FirstDifference on equal, empty, mid-line, first-byte and unequal-length texts. Each
 * expected message is spelled out in full, and a 100000-byte line must yield a short message. Also
 * checks Golden: a missing file comes back as its failure text rather than aborting the binary,
 * while a present file is read as it stands.
 */
#include <gtest/gtest.h>

#include "testing.h"

namespace {

TEST(FirstDifference, NamesTheFirstByteAndItsLine) {
    const struct {
        const char* pName;
        std::string actual;
        std::string expected;
        std::string difference;
    } cases[] = {
        {"equal", "a\nb\n", "a\nb\n", ""},
        {"both empty", "", "", ""},
        {"second line", "a\nbXc\n", "a\nbYc\n",
         "first difference at byte 3, line 2 (sizes 6 and 6)\n  actual:   \"bXc\n\"\n  expected: \"bYc\n\""},
        {"first byte", "x", "y",
         "first difference at byte 0, line 1 (sizes 1 and 1)\n  actual:   \"x\"\n  expected: \"y\""},
        {"actual shorter", "a\n", "a\nb\n",
         "first difference at byte 2, line 2 (sizes 2 and 4)\n  actual:   (end of text)\n  expected: \"b\n\""},
        {"expected shorter", "a\nbc", "a\nb",
         "first difference at byte 3, line 2 (sizes 4 and 3)\n  actual:   \"bc\"\n  expected: \"b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstDifference(c.actual, c.expected), c.difference) << c.pName;
}

TEST(FirstDifference, CutsLongLines) {
    std::string a(100000, 'a'), b = a;
    b[50000] = 'b';
    const std::string difference = FirstDifference(a, b);
    EXPECT_EQ(difference.substr(0, 39), "first difference at byte 50000, line 1 ");
    EXPECT_LT(difference.size(), 500u);
}

// A missing golden file fails the comparison that wanted it: the test binary
// goes on with every other test.
TEST(Golden, MissingFileIsAFailedComparisonNotAnAbort) {
    EXPECT_EQ(Golden("coldeal/no-such-screen.txt").rfind("missing golden file ", 0), 0u);
    // A present golden file comes back as its text: coldeal's help screen opens with its name in
    // capitals and a comma.
    EXPECT_EQ(Golden("coldeal/help.txt").rfind("COLDEAL, ", 0), 0u);
}

}  // namespace
