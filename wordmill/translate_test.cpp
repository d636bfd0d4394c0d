#include "translate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Captures of a match as texts, or {"<no match>"}.
std::vector<std::string> Captured(const std::string& text, const std::string& pattern) {
    Capture captures[kMaxCaptures];
    int count = -1;
    if (!MatchPattern(text, pattern, captures, count)) return {"<no match>"};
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

TEST(MatchPattern, Table) {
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

TEST(MatchPattern, RecordsOnlyTwentyCaptures) {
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

TEST(MatchPattern, LongSegmentAgainstLongTextEndsQuickly) {
    std::string text(10001, 'a');
    std::string pattern = "*" + std::string(5000, 'a') + "b*";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Captured(text, pattern), kNoMatch);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

std::string Replaced(std::string text, const std::string& pattern, const std::string& replace) {
    std::string scratch;
    PatternReplace(text, pattern, replace, scratch);
    return text;
}

struct ReplaceCase {
    std::string pattern;
    std::string replace;
    std::string text;
    std::string result;
};

TEST(PatternReplace, Table) {
    const ReplaceCase cases[] = {
        {"*X*", "\\2-\\1", "aXbXc", "bXc-a"},
        {"*", "[\\0]", "abc", "[abc]"},
        {"*", "<**>", "ab", "<abab>"},   // second star beyond the captures: whole text
        {"*-*", "\\9", "a-b", "a-b"},    // digit beyond the captures: whole text
        {"*-*", "*\\1*", "a-b", "aab"},  // \1 does not advance the star count
        {"*", "\\\\\\*", "x", "\\*"},
        {"*", "a\\b\\", "x", "a\\b\\"},
        {"*", "\\n", "x", "\\n"},
        {"nomatch", "zzz", "abc", "abc"},
        {"*", "", "abc", ""},
    };
    for (const ReplaceCase& c : cases)
        EXPECT_EQ(Replaced(c.text, c.pattern, c.replace), c.result) << c.pattern << " -> " << c.replace;
}

TEST(PatternReplace, TwentyFirstStarInsertsWholeText) {
    std::string pattern, replace, text;
    for (int i = 0; i < 21; ++i) {
        pattern += "*.";
        replace += "*";
        text += static_cast<char>('a' + i);
        text += ".";
    }
    std::string expected = "abcdefghijklmnopqrst" + text;
    EXPECT_EQ(Replaced(text, pattern, replace), expected);
}

TEST(PatternReplace, ResultLongerThanTheLineBufferIsServedWhole) {
    std::string text(9990, 'x');
    std::string result = Replaced(text, "*", "prefix-*-0123456789-suffix");
    EXPECT_EQ(result.size(), 9990u + 25u);
    EXPECT_EQ(result, "prefix-" + text + "-0123456789-suffix");
}

TEST(PatternReplace, HugeResultIsRefused) {
    std::string text(10000, 'x');
    std::string scratch, buffer = text;
    EXPECT_EQ(PatternReplace(buffer, "*", std::string(200, '*'), scratch), PatternResult::kTooLong);
    EXPECT_EQ(buffer, text);
}

struct AllCase {
    std::string search;
    std::string replace;
    bool wholeWord;
    std::string text;
    std::string result;
};

TEST(ReplaceAll, Table) {
    const AllCase cases[] = {
        {"aa", "b", false, "aaa", "ba"},
        {"ab", "abab", false, "ab ab", "abab abab"},
        {"cat", "dog", true, "cat catalog cat.", "dog catalog dog."},
        {"cat", "dog", false, "cat catalog cat.", "dog dogalog dog."},
        {"cat", "dog", true, "x_cat_y", "x_dog_y"},
        {"cat", "dog", true,
         "\xe9"
         "cat"
         "\xe9",
         "\xe9"
         "dog"
         "\xe9"},
        {".", "!", true, "a.b.", "a!b!"},
        {"-x", "Y", true, "a-x b -x", "a-x b Y"},
        // The character before an occurrence may come from the text just inserted.
        {"-x", "Y", true, "-x-x", "Y-x"},
        {"", "zzz", false, "abc", "abc"},
        {"Cat", "dog", false, "cat", "cat"},
        {"a", "", false, "banana", "bnn"},
    };
    for (const AllCase& c : cases) {
        std::string buffer = c.text, scratch;
        ReplaceAll(buffer, kBufferCapacity, c.search, c.replace, c.wholeWord, scratch);
        EXPECT_EQ(buffer, c.result) << c.search << " in " << c.text;
    }
}

TEST(ReplaceAll, StopsBeforeReachingCapacity) {
    std::string buffer = "xaxaxa", scratch;
    // Each replacement adds 2: 6 -> 8 -> 10; the third would make 12 >= 11.
    ReplaceAll(buffer, 11, "a", "bbb", false, scratch);
    EXPECT_EQ(buffer, "xbbbxbbbxa");
    buffer = std::string(9999, 'y') + "ab";
    ReplaceAll(buffer, kBufferCapacity, "a", "zz", false, scratch);
    EXPECT_EQ(buffer.size(), 10001u);
    buffer = std::string(10000, 'y') + "a";
    ReplaceAll(buffer, kBufferCapacity, "a", "zz", false, scratch);
    EXPECT_EQ(buffer, std::string(10000, 'y') + "a");
}

// Runs text through a translator built from pairs.
std::string Apply(Translator& translator, const std::string& text) { return std::string(translator.Translate(text)); }
std::string Apply(Translator&& translator, const std::string& text) { return std::string(translator.Translate(text)); }

Translator Make(std::vector<std::pair<std::string, std::string>>& storage, bool substring, bool pattern, bool wholeWord,
                int count) {
    Translator translator(substring, pattern, wholeWord, count);
    for (const auto& e : storage) translator.Add(e.first, e.second);
    return translator;
}

TEST(Translator, ExactModeFoldsCaseAndFirstEntryWins) {
    std::vector<std::pair<std::string, std::string>> table = {{"cat", "first"}, {"CAT", "second"}, {"", "empty"}};
    Translator exact = Make(table, false, false, false, 0);
    EXPECT_EQ(Apply(exact, "Cat"), "first");
    EXPECT_EQ(Apply(exact, "cats"), "cats");
    EXPECT_EQ(Apply(exact, ""), "empty");
    Translator substring = Make(table, true, false, false, 0);
    EXPECT_EQ(Apply(substring, "Cat"), "Cat");
}

TEST(Translator, PatternWalks) {
    std::vector<std::pair<std::string, std::string>> bc = {{"B", "C"}, {"A", "B"}};
    std::vector<std::pair<std::string, std::string>> ab = {{"A", "B"}, {"B", "C"}};
    EXPECT_EQ(Apply(Make(bc, false, true, false, 0), "A"), "B");
    EXPECT_EQ(Apply(Make(bc, false, true, false, 2), "A"), "B");
    EXPECT_EQ(Apply(Make(ab, false, true, false, 2), "A"), "C");
    std::vector<std::pair<std::string, std::string>> strip = {{"a*", "*"}};
    EXPECT_EQ(Apply(Make(strip, false, true, false, 0), "aaab"), "aab");
    EXPECT_EQ(Apply(Make(strip, false, true, false, 3), "aaab"), "b");
    std::vector<std::pair<std::string, std::string>> grow = {{"*", "x*"}};
    EXPECT_EQ(Apply(Make(grow, false, true, false, 3), "abc"), "xxxabc");
}

TEST(Translator, SubstringEntriesSeeEarlierResults) {
    std::vector<std::pair<std::string, std::string>> table = {{"a", "b"}, {"b", "c"}};
    Translator translator = Make(table, true, false, false, 0);
    EXPECT_EQ(Apply(translator, "ab"), "cc");
}

TEST(Translator, HugeRepeatCountsEndQuickly) {
    // Growth by one character, a swap that cycles, doubling and no change at all.
    const std::pair<std::string, std::string> entries[] = {{"*", "x*"}, {"*a*", "\\2a\\1"}, {"*", "**"}, {"*", "*"}};
    for (const auto& entry : entries) {
        std::vector<std::pair<std::string, std::string>> table = {entry};
        Translator translator = Make(table, false, true, false, 2147483647);
        auto start = std::chrono::steady_clock::now();
        std::string result = Apply(translator, std::string(5000, 'y') + "bac");
        EXPECT_LE(result.size(), kMaxPatternText) << entry.first;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << entry.first;
    }
}

TEST(Translator, LongRepeatsKeepTheirResult) {
    // Shrinking a 10000-character text one step at a time runs to the end.
    std::vector<std::pair<std::string, std::string>> strip = {{"a*", "*"}};
    EXPECT_EQ(Apply(Make(strip, false, true, false, 100000), std::string(10000, 'a') + "b"), "b");
    // So does growing one character at a time up to the line length.
    std::vector<std::pair<std::string, std::string>> grow = {{"*", "x*"}};
    EXPECT_EQ(Apply(Make(grow, false, true, false, 10001), ""), std::string(10001, 'x'));
    // A swap cycles with period 2: a huge count gives the result its parity gives.
    std::vector<std::pair<std::string, std::string>> swap = {{"*b*", "\\2b\\1"}};
    EXPECT_EQ(Apply(Make(swap, false, true, false, 2147483647), "abc"), "cba");
    EXPECT_EQ(Apply(Make(swap, false, true, false, 2147483646), "abc"), "abc");
    // A rotation of period 4, and the entry behind it still applies.
    std::vector<std::pair<std::string, std::string>> rotate = {{"*-*-*", "\\2-\\3-\\1"}, {"c-*", "C=*"}};
    EXPECT_EQ(Apply(Make(rotate, false, true, false, 1000000002), "a-b-c-d"), "C=d-a-b");
}

TEST(Translator, IndexAndWalkAgree) {
    // Duplicate keys, case variants, empty keys, bytes 128-255 and keys that
    // differ only outside a-z: both lookups must pick the same entry.
    std::vector<std::pair<std::string, std::string>> table;
    std::mt19937 random(7);
    const char* words[] = {"alpha", "Alpha", "ALPHA", "beta", "b\xe9ta", "B\xc9TA", "", "x y", "_", "@", "`"};
    for (int i = 0; i < 3000; ++i) {
        std::string key = words[random() % 11];
        if (random() % 2) key += std::to_string(random() % 50);
        table.push_back({key, "r" + std::to_string(i)});
    }
    Translator indexed = Make(table, false, false, false, 0);
    Translator walking = Make(table, false, false, false, 0);
    walking.UseIndex(false);
    std::vector<std::string> probes = {"",        "ALPHA",   "alpha7", "Alpha49", "BETA",
                                       "b\xc9ta", "B\xe9TA", "X Y",    "nothing"};
    for (int i = 0; i < 2000; ++i) {
        std::string probe = words[random() % 11];
        if (random() % 2) probe += std::to_string(random() % 60);
        for (char& c : probe)
            if (random() % 3 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        probes.push_back(probe);
    }
    int hits = 0;
    for (const std::string& probe : probes) {
        std::string a = Apply(indexed, probe), b = Apply(walking, probe);
        EXPECT_EQ(a, b) << probe;
        hits += a != probe;
    }
    EXPECT_GT(hits, 1000);
    EXPECT_EQ(Apply(indexed, "alpha"),
              "r" + std::to_string([&] {
                  for (size_t i = 0; i < table.size(); ++i)
                      if (table[i].first == "alpha" || table[i].first == "Alpha" || table[i].first == "ALPHA") return i;
                  return table.size();
              }()));
}

}  // namespace
