#include "translate.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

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

// Whole words against every byte beside them: only the ASCII letters and digits
// join a word; every other byte, the underscore and bytes 128 to 255 among them,
// is a boundary.
TEST(ReplaceAll, WordCharactersAreTheAsciiLettersAndDigits) {
    const std::string kWordBytes = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int byte = 1; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool fWord = kWordBytes.find(c) != std::string::npos;
        for (const std::string& text : {std::string(1, c) + "cat", "cat" + std::string(1, c)}) {
            std::string buffer = text, scratch;
            ReplaceAll(buffer, kBufferCapacity, "cat", "dog", true, scratch);
            std::string expected = text;
            if (!fWord) expected.replace(expected.find("cat"), 3, "dog");
            EXPECT_EQ(buffer, expected) << "byte " << byte;
        }
        // A search that ends in a digit is tested as a word at that end too.
        std::string buffer = std::string("x9") + c, scratch;
        ReplaceAll(buffer, kBufferCapacity, "x9", "Y", true, scratch);
        EXPECT_EQ(buffer, fWord ? std::string("x9") + c : std::string("Y") + c) << "byte " << byte;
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

Translator Make(std::vector<std::pair<std::string, std::string>>& storage, TranslateMode mode, int count = 0) {
    Translator translator(mode, count);
    for (const auto& e : storage) translator.Add(e.first, e.second);
    return translator;
}

constexpr TranslateMode kExact = TranslateMode::kExact;
constexpr TranslateMode kSubstring = TranslateMode::kSubstring;
constexpr TranslateMode kPattern = TranslateMode::kPattern;

TEST(Translator, ExactModeFoldsCaseAndFirstEntryWins) {
    std::vector<std::pair<std::string, std::string>> table = {{"cat", "first"}, {"CAT", "second"}, {"", "empty"}};
    Translator exact = Make(table, kExact);
    EXPECT_EQ(Apply(exact, "Cat"), "first");
    EXPECT_EQ(Apply(exact, "cats"), "cats");
    EXPECT_EQ(Apply(exact, ""), "empty");
    Translator substring = Make(table, kSubstring);
    EXPECT_EQ(Apply(substring, "Cat"), "Cat");
}

TEST(Translator, PatternWalks) {
    std::vector<std::pair<std::string, std::string>> bc = {{"B", "C"}, {"A", "B"}};
    std::vector<std::pair<std::string, std::string>> ab = {{"A", "B"}, {"B", "C"}};
    EXPECT_EQ(Apply(Make(bc, kPattern), "A"), "B");
    EXPECT_EQ(Apply(Make(bc, kPattern, 2), "A"), "B");
    EXPECT_EQ(Apply(Make(ab, kPattern, 2), "A"), "C");
    std::vector<std::pair<std::string, std::string>> strip = {{"a*", "*"}};
    EXPECT_EQ(Apply(Make(strip, kPattern), "aaab"), "aab");
    EXPECT_EQ(Apply(Make(strip, kPattern, 3), "aaab"), "b");
    std::vector<std::pair<std::string, std::string>> grow = {{"*", "x*"}};
    EXPECT_EQ(Apply(Make(grow, kPattern, 3), "abc"), "xxxabc");
}

TEST(Translator, SubstringEntriesSeeEarlierResults) {
    std::vector<std::pair<std::string, std::string>> table = {{"a", "b"}, {"b", "c"}};
    Translator translator = Make(table, kSubstring);
    EXPECT_EQ(Apply(translator, "ab"), "cc");
}

TEST(Translator, HugeRepeatCountsEndQuickly) {
    // One step of the repeats at most: a match and a rebuild of texts of the
    // longest size.
    constexpr size_t kLastStep = 4 * kMaxPatternText + kPatternStepCost;
    struct RepeatCase {
        const char* pSearch;
        const char* pReplace;
        Translator::Overrun overrun;
        size_t mostSteps;
    };
    const RepeatCase cases[] = {
        // Growth by one character: the meter stops it.
        {"*", "x*", Translator::Overrun::kWork, kPatternWorkLimit + kLastStep},
        // A swap that cycles: the cycle is found within a few turns.
        {"*a*", "\\2a\\1", Translator::Overrun::kNone, 100000},
        // Doubling: the length limit stops it.
        {"*", "**", Translator::Overrun::kLength, 2 * kLastStep},
        // No change at all: stops at once.
        {"*", "*", Translator::Overrun::kNone, 0},
    };
    for (const RepeatCase& c : cases) {
        std::vector<std::pair<std::string, std::string>> table = {{c.pSearch, c.pReplace}};
        Translator translator = Make(table, kPattern, 2147483647);
        std::string result = Apply(translator, std::string(5000, 'y') + "bac");
        EXPECT_LE(result.size(), kMaxPatternText) << c.pSearch << " -> " << c.pReplace;
        EXPECT_EQ(static_cast<int>(translator.OverLimit()), static_cast<int>(c.overrun))
            << c.pSearch << " -> " << c.pReplace;
        EXPECT_LE(translator.RepeatSteps(), c.mostSteps) << c.pSearch << " -> " << c.pReplace;
    }
}

TEST(Translator, LongRepeatsKeepTheirResult) {
    // Shrinking a 10000-character text one step at a time runs to the end.
    std::vector<std::pair<std::string, std::string>> strip = {{"a*", "*"}};
    EXPECT_EQ(Apply(Make(strip, kPattern, 100000), std::string(10000, 'a') + "b"), "b");
    // So does growing one character at a time up to the line length.
    std::vector<std::pair<std::string, std::string>> grow = {{"*", "x*"}};
    EXPECT_EQ(Apply(Make(grow, kPattern, 10001), ""), std::string(10001, 'x'));
    // A swap cycles with period 2: a huge count gives the result its parity gives.
    std::vector<std::pair<std::string, std::string>> swap = {{"*b*", "\\2b\\1"}};
    EXPECT_EQ(Apply(Make(swap, kPattern, 2147483647), "abc"), "cba");
    EXPECT_EQ(Apply(Make(swap, kPattern, 2147483646), "abc"), "abc");
    // A rotation of period 4, and the entry behind it still applies.
    std::vector<std::pair<std::string, std::string>> rotate = {{"*-*-*", "\\2-\\3-\\1"}, {"c-*", "C=*"}};
    EXPECT_EQ(Apply(Make(rotate, kPattern, 1000000002), "a-b-c-d"), "C=d-a-b");
}

// The exact-mode rule itself: the first entry whose search text equals the text,
// ignoring the case of a-z only.
std::string FirstExactMatch(const std::vector<std::pair<std::string, std::string>>& table, const std::string& text) {
    auto fold = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    };
    for (const auto& e : table)
        if (fold(e.first) == fold(text)) return e.second;
    return text;
}

TEST(Translator, ExactLookupFollowsTableOrder) {
    // Duplicate keys, case variants, empty keys, bytes 128-255, keys that differ
    // only outside a-z (@ and `, [ and {) and keys on both sides of eight bytes.
    std::vector<std::pair<std::string, std::string>> table;
    std::mt19937 random(7);
    const char* words[] = {"alpha",
                           "Alpha",
                           "ALPHA",
                           "beta",
                           "b\xe9ta",
                           "B\xc9TA",
                           "",
                           "x y",
                           "_",
                           "@",
                           "`",
                           "abcdefg",
                           "ABCDEFGH",
                           "abcdefgh@",
                           "abcdefgh`",
                           "[bracketed]{",
                           "{BRACKETED}[",
                           "z\xfaz\xdaz\x7fz\x80"};
    const size_t wordCount = sizeof words / sizeof words[0];
    for (int i = 0; i < 3000; ++i) {
        std::string key = words[random() % wordCount];
        if (random() % 2) key += std::to_string(random() % 50);
        table.push_back({key, "r" + std::to_string(i)});
    }
    Translator exact = Make(table, kExact);
    std::vector<std::string> probes = {"",        "ALPHA", "alpha7",  "Alpha49",  "BETA",      "b\xc9ta",
                                       "B\xe9TA", "X Y",   "nothing", "abcdefgh", "ABCDEFGH`", "{bracketed}["};
    for (int i = 0; i < 3000; ++i) {
        std::string probe = words[random() % wordCount];
        if (random() % 2) probe += std::to_string(random() % 60);
        for (char& c : probe)
            if (random() % 3 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        probes.push_back(probe);
    }
    // Looked up at once, and in the steps that let lookups overlap.
    Translator inSteps = Make(table, kExact);
    inSteps.Prepare();
    int hits = 0;
    for (const std::string& probe : probes) {
        std::string result = Apply(exact, probe);
        EXPECT_EQ(result, FirstExactMatch(table, probe)) << probe;
        const uint32_t hash = inSteps.Seek(probe);
        inSteps.Approach(hash);
        EXPECT_EQ(inSteps.Look(probe, hash), result) << probe;
        hits += result != probe;
    }
    EXPECT_GT(hits, 1000);
}

// A table large enough that its index fills to four fifths: every key is found,
// in any case, and texts that are no key (which probe to an empty slot) are not.
TEST(Translator, LargeExactTablesFindEveryKey) {
    std::vector<std::pair<std::string, std::string>> table;
    for (int i = 0; i < 50000; ++i) table.push_back({"key" + std::to_string(i), "v" + std::to_string(i)});
    Translator exact = Make(table, kExact);
    exact.Prepare();
    int wrong = 0;
    for (int i = 0; i < 50000; ++i) {
        const std::string probe = (i % 2 ? "KEY" : "kEy") + std::to_string(i);
        const uint32_t hash = exact.Seek(probe);
        wrong += exact.Look(probe, hash) != "v" + std::to_string(i);
        const std::string none = "key" + std::to_string(50000 + i);
        wrong += Apply(exact, none) != none;
    }
    EXPECT_EQ(wrong, 0);
}

// Keys as tables have them, a word and a number, placed by the low bits of their
// hash with linear probing as the exact index does, in as many slots as it takes
// for 50,000 entries (three quarters full): a hash whose low bits hardly change
// with a key's last bytes crowds them into long runs.
TEST(FoldedHash, KeysThatDifferAtTheirEndSpreadOverTheLowBits) {
    for (const std::string prefix : {"alpha", "Epsilon", "k", "abcdefghijk"}) {
        constexpr uint32_t kMask = (uint32_t{1} << 16) - 1;
        std::vector<bool> taken(kMask + 1);
        size_t probes = 0;
        constexpr int kKeys = 50000;
        for (int i = 0; i < kKeys; ++i) {
            uint32_t slot = FoldedHash(prefix + std::to_string(i)) & kMask;
            for (++probes; taken[slot]; slot = (slot + 1) & kMask) ++probes;
            taken[slot] = true;
        }
        EXPECT_LT(static_cast<double>(probes) / kKeys, 3.5) << prefix;
    }
}

TEST(Translator, SubstringTablesApplyEveryEntryInTurn) {
    // Short searches over a small alphabet, so that entries meet text that earlier
    // entries inserted, and one-byte searches: the result is each entry's
    // ReplaceAll applied in table order.
    std::mt19937 random(11);
    auto word = [&](size_t most) {
        std::string s(random() % most + 1, ' ');
        for (char& c : s) c = "abcA -"[random() % 6];
        return s;
    };
    for (TranslateMode mode : {TranslateMode::kSubstring, TranslateMode::kWholeWord}) {
        for (int round = 0; round < 200; ++round) {
            std::vector<std::pair<std::string, std::string>> table;
            for (int i = 0; i < 6; ++i) table.push_back({word(3), random() % 4 ? word(4) : ""});
            Translator translator = Make(table, mode);
            for (int probe = 0; probe < 10; ++probe) {
                std::string text = word(30), expected = text, scratch;
                for (const auto& e : table)
                    ReplaceAll(expected, kBufferCapacity, e.first, e.second, mode == TranslateMode::kWholeWord,
                               scratch);
                EXPECT_EQ(Apply(translator, text), expected) << text;
            }
        }
    }
}

TEST(Translator, RepeatsStopAtTheirWorkLimit) {
#ifdef KESTO_THREAD_SANITIZED
    GTEST_SKIP() << "a billion steps on one thread: nothing for the thread sanitizer to see";
#endif
    // Each step a comparison-heavy match that succeeds (the middle segment fits
    // only at the far end of a long text) and adds one character: the limit
    // stops it.
    std::vector<std::pair<std::string, std::string>> table = {{"*" + std::string(3000, 'a') + "b*", "x\\0"}};
    const std::string text = std::string(6000, 'a') + "b";
    Translator translator = Make(table, kPattern, 1000000);
    Apply(translator, text);
    EXPECT_EQ(translator.OverLimit(), Translator::Overrun::kWork);
    // A few repeats finish; without a count the one replacement is made.
    Translator few = Make(table, kPattern, 3);
    EXPECT_TRUE(Apply(few, text) == "xxx" + text);
    EXPECT_EQ(few.OverLimit(), Translator::Overrun::kNone);
    Translator once = Make(table, kPattern);
    EXPECT_TRUE(Apply(once, text) == "x" + text);
}

}  // namespace
