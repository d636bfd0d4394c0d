#include "tabscan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing.h"

namespace {

// The first LF in [start, limit), or SIZE_MAX.
size_t FirstLf(const std::string& text, size_t start, size_t limit) {
    size_t lf = text.find('\n', start);
    return lf < limit ? lf : SIZE_MAX;
}

// The TABs before it, at most most of them.
std::vector<size_t> TabsBefore(const std::string& text, size_t start, size_t limit, size_t most) {
    std::vector<size_t> tabs;
    for (size_t i = start; i < limit && text[i] != '\n' && tabs.size() < most; ++i)
        if (text[i] == '\t') tabs.push_back(i);
    return tabs;
}

TEST(TabScan, EveryFormFindsWhatTheByteSearchFinds) {
    // Dense TABs, now and then an LF, and 64 readable bytes behind the text.
    const std::string text =
        RandomText(
            21, 4000,
            [](size_t, unsigned pick) {
                return pick < 30 ? '\n' : pick < 330 ? '\t' : pick < 340 ? '\0' : static_cast<char>('a' + pick % 26);
            }) +
        std::string(64, '\n');
    TestRandom random(5);
    const size_t kSentinel = 12345;
    for (TabScan pScan : {BaselineTabScan(), FastestTabScan()}) {
        for (int round = 0; round < 20000; ++round) {
            const size_t start = random.Below(3000);
            const size_t limit = start + random.Below(400);
            const size_t maxTabs = std::vector<size_t>{0, 1, 2, 5, 9, 16, 17, 70, 500}[random.Below(9)];
            const size_t count0 = maxTabs ? random.Below(static_cast<unsigned>(maxTabs)) : 0;
            const size_t firstLf = FirstLf(text, start, limit);

            std::vector<size_t> tabs(maxTabs + 8, kSentinel);
            size_t count = count0, lf = SIZE_MAX;
            const size_t stop = pScan(text.data(), start, limit, tabs.data(), maxTabs, count, lf);
            ASSERT_EQ(std::vector<size_t>(tabs.begin() + count0, tabs.begin() + count),
                      TabsBefore(text, start, limit, maxTabs - count0))
                << round;
            for (size_t k = 0; k < tabs.size(); ++k) {
                if (k < count0 || k >= count) {
                    ASSERT_EQ(tabs[k], kSentinel) << "wrote tabs[" << k << "] " << round;
                }
            }
            if (lf != SIZE_MAX) {
                ASSERT_EQ(lf, firstLf) << round;
            } else {
                // The caller searches on for the LF from stop: none may lie before it,
                // and the search ends early only once maxTabs are found.
                ASSERT_LE(stop, limit) << round;
                ASSERT_TRUE(firstLf == SIZE_MAX || firstLf >= stop) << round;
                if (count < maxTabs) {
                    ASSERT_EQ(firstLf, SIZE_MAX) << round;
                }
            }
        }
    }
}

TEST(SpecialScan, EveryFormFindsTheFirstCrCtrlZOrNul) {
    // Mostly plain bytes, now and then one of the three, and 64 readable bytes behind.
    const std::string text =
        RandomText(
            7, 5000,
            [](size_t, unsigned pick) {
                return pick < 2 ? '\r' : pick < 4 ? '\x1a' : pick < 6 ? '\0' : static_cast<char>(' ' + pick % 90);
            }) +
        std::string(64, '\r');
    TestRandom random(9);
    for (SpecialScan scan : {BaselineSpecialScan(), FastestSpecialScan()}) {
        for (int round = 0; round < 20000; ++round) {
            const size_t start = random.Below(4000);
            const size_t length = random.Below(700);
            const size_t first = text.find_first_of(std::string("\r\x1a\0", 3), start);
            const size_t expected = first < start + length ? first - start : length;
            ASSERT_EQ(scan(text.data() + start, length), expected) << round;
        }
    }
}

}  // namespace
