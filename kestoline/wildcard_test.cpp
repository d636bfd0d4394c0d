/*
 * Checks the wildcard matcher through its capturing form: a table of patterns, texts and the text
 * each star should take, the cap on stored captures, the bound the single left-to-right pass keeps
 * on its work, and that the plain and capturing forms agree on match or no match.
 */
#include "wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kMaxCaptures = 20;

// Captures of a match as texts, or {"<no match>"}.
std::vector<std::string> Captured(const std::string& text, const std::string& pattern) {
    Capture captures[kMaxCaptures];
    // Starts at -1; the capturing form sets it to 0 before matching, so every count read below was
    // set by the match.
    int count = -1;
    if (!WildcardMatch(text, pattern, captures, kMaxCaptures, count)) return {"<no match>"};
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) result.push_back(text.substr(captures[i].offset, captures[i].length));
    return result;
}

struct MatchCase {
    std::string pattern;
    std::string text;
    std::vector<std::string> captures;
};

const std::vector<std::string> kNoMatch = {"<no match>"};

// Traced for "*b*c" on "abxbc": the first "b" is at 1, so the first star takes "a" and matching
// goes on from 2; the final "c" has to end the text, at 4, so the second star takes "xb" although
// a later "b" exists.
TEST(WildcardMatch, Table) {
    const MatchCase cases[] = {
        {"*", "", {""}},
        {"*", "anything", {"anything"}},
        {"", "", {}},
        {"", "a", kNoMatch},
        {"ab?", "ab", kNoMatch},
        {"abc", "abcd", kNoMatch},
        {"X?Z", "xyz", {}},
        {"*abc", "abc", {""}},
        {"*abc", "abcabc", {"abc"}},
        {"a*c", "abcbc", {"bcb"}},
        {"a*c*", "abcbc", {"b", "bc"}},
        {"*?", "abc", {"ab"}},
        {"*?", "", kNoMatch},
        {"*s", "Bass", {"Bas"}},
        {"ab*b", "ab", kNoMatch},
        {"*a*a", "a", kNoMatch},
        {"a**c", "abc", {"", "b"}},
        {"*a*", "bab", {"b", "b"}},
        {"h*o*d", "Hello World", {"ell", " Worl"}},
        {"**", "", {"", ""}},
        {"*x*", "abc", kNoMatch},
        // No backtracking: the star before "b" takes the shortest text.
        {"*b*c", "abxbc", {"a", "xb"}},
        {"*ab*", "aab", {"a", ""}},
        // Bytes 128-255 match only themselves; only a-z fold.
        {"\xe9*", "\xe9t\xe9", {"t\xe9"}},
        {"\xe9*", "\xc9t\xe9", kNoMatch},
        {"[*]", "[a]", {"a"}},
    };
    for (const MatchCase& c : cases) EXPECT_EQ(Captured(c.text, c.pattern), c.captures) << c.pattern << " / " << c.text;
}

// Twenty-five stars each take one number; only the first twenty are stored and the count stops at
// twenty, while the matcher goes on and still fits the final "-" at the text's end.
TEST(WildcardMatch, RecordsOnlyTwentyCaptures) {
    std::string pattern, text;
    for (int i = 0; i < 25; ++i) {
        pattern += "*-";
        text += std::to_string(i) + "-";
    }
    std::vector<std::string> captures = Captured(text, pattern);
    ASSERT_EQ(captures.size(), 20u);
    EXPECT_EQ(captures[0], "0");
    EXPECT_EQ(captures[19], "19");
}

// The middle segment of 5000 "a" and a "b" is tried at each start from 0 to 5000, each costing
// 5001 comparisons before the "b" fails, about 25 million in all, within 10001 times 5003.
TEST(WildcardMatch, LongSegmentAgainstLongTextEndsQuickly) {
    std::string text(10001, 'a');
    std::string pattern = "*" + std::string(5000, 'a') + "b*";
    EXPECT_EQ(Captured(text, pattern), kNoMatch);
    // No backtracking: at most every character of the text against every one of
    // the pattern.
    Capture captures[kMaxCaptures];
    int count = 0;
    WorkMeter meter;
    EXPECT_FALSE(WildcardMatch(text, pattern, captures, kMaxCaptures, count, &meter));
    EXPECT_LE(meter.used, text.size() * pattern.size());
}

// "ab*" on "abcd" costs the two leading comparisons and nothing for the last star. Against 5000
// "a" and a "b", each failed start costs 101 comparisons, so the limit of 1000 is passed after
// ten; without a limit the segment first fits at 4900, after 4900 failed starts.
TEST(WildcardMatch, MeterCountsComparisonsAndGivesUp) {
    Capture captures[kMaxCaptures];
    int count;
    WorkMeter meter;
    EXPECT_TRUE(WildcardMatch("abcd", "ab*", captures, kMaxCaptures, count, &meter));
    EXPECT_EQ(meter.used, 2u);
    meter = WorkMeter();
    meter.limit = 1000;
    const std::string text = std::string(5000, 'a') + "b";
    EXPECT_FALSE(WildcardMatch(text, "*" + std::string(100, 'a') + "b*", captures, kMaxCaptures, count, &meter));
    EXPECT_TRUE(meter.Over());
    meter = WorkMeter();
    EXPECT_TRUE(WildcardMatch(text, "*" + std::string(100, 'a') + "b*", captures, kMaxCaptures, count, &meter));
    EXPECT_GT(meter.used, 4900u * 100u);
}

TEST(WildcardMatch, WithoutCapturesAgreesWithCaptures) {
    const char* const texts[] = {"", "a", "abc", "aXbXc", "Hello World", "abxbc", "\xe9t\xe9"};
    const char* const patterns[] = {"", "*", "**", "?", "a*", "*c", "*X*", "h*o*d", "*b*c", "*?", "a?", "\xe9*", "???"};
    for (const char* text : texts) {
        for (const char* pattern : patterns) {
            Capture captures[kMaxCaptures];
            int count = 0;
            EXPECT_EQ(WildcardMatch(text, pattern), WildcardMatch(text, pattern, captures, kMaxCaptures, count))
                << pattern << " / " << text;
        }
    }
}

}  // namespace
