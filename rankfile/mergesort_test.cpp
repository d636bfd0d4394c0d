/*
 * Tests MergeSorter for stability on many input shapes and sizes, for about one comparison per
 * element on input already in order, and for Merge on runs that do not overlap. Each Item carries
 * its input position, so stability shows by matching positions against std::stable_sort.
 * CountingLess counts comparisons through a shared counter.
 */
#include "mergesort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// A key with many ties and the input position, which shows whether ties kept their order.
struct Item {
    int key;
    int position;
};

// The sorter keeps its own copy of the comparator, so the count lives behind a pointer the test
// can read.
struct CountingLess {
    size_t* pCount;
    bool operator()(const Item& a, const Item& b) const {
        ++*pCount;
        return a.key < b.key;
    }
};

std::vector<Item> Make(const std::vector<int>& keys) {
    std::vector<Item> items;
    for (size_t i = 0; i < keys.size(); ++i) items.push_back({keys[i], static_cast<int>(i)});
    return items;
}

// Sorts with MergeSorter; returns the comparisons made.
size_t SortItems(std::vector<Item>& items) {
    size_t count = 0;
    MergeSorter<Item, CountingLess> sorter(CountingLess{&count});
    // Sort requires a buffer of BufferSize elements.
    std::vector<Item> buffer(MergeSorter<Item, CountingLess>::BufferSize(items.size()));
    sorter.Sort(items.data(), items.size(), buffer.data());
    return count;
}

// For an unknown shape every key is left at zero.
std::vector<int> Keys(const std::string& shape, size_t n, std::mt19937& random) {
    std::vector<int> keys(n);
    for (size_t i = 0; i < n; ++i) {
        int k = static_cast<int>(i);
        if (shape == "random") keys[i] = static_cast<int>(random() % 1000);
        if (shape == "few keys") keys[i] = static_cast<int>(random() % 3);
        if (shape == "ascending") keys[i] = k / 3;
        if (shape == "descending") keys[i] = -k;
        // Pairs of equal keys, 0, 0, -1, -1, so the strictly descending run test stops at each
        // pair.
        if (shape == "descending with ties") keys[i] = -(k / 2);
        if (shape == "organ pipe") keys[i] = std::min<int>(k, static_cast<int>(n) - k);
        if (shape == "sorted blocks") keys[i] = k % 5000;  // ordered runs one after another
        // With n = 10000: k = 0 gives 10000, k = 4999 gives 14999, and k = 5000 gives 5000. Each
        // block rises, but each starts lower than the one before.
        if (shape == "reversed blocks") keys[i] = static_cast<int>(n) - (k / 5000) * 5000 + k % 5000;
        if (shape == "sawtooth") keys[i] = k % 37;
    }
    return keys;
}

TEST(MergeSort, StableOnEveryShape) {
    std::mt19937 random(3);
    const char* shapes[] = {"random",     "few keys",      "ascending",       "descending", "descending with ties",
                            "organ pipe", "sorted blocks", "reversed blocks", "sawtooth"};
    // Sizes straddle 24 and twice that, where short runs get lengthened by insertion.
    for (size_t n : {0, 1, 2, 23, 24, 25, 49, 1000, 70001}) {
        for (const char* pShape : shapes) {
            // One generator runs through all cases, so each case gets fresh keys that still repeat
            // from run to run.
            std::vector<Item> expected = Make(Keys(pShape, n, random));
            std::vector<Item> input = expected;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const Item& a, const Item& b) { return a.key < b.key; });
            std::vector<Item> items = input;
            SortItems(items);
            // Positions are compared, not keys, so equal keys must come out in input order.
            bool fSame = std::equal(items.begin(), items.end(), expected.begin(), expected.end(),
                                    [](const Item& a, const Item& b) { return a.position == b.position; });
            EXPECT_TRUE(fSame) << pShape << " n=" << n;
        }
    }
}

TEST(MergeSort, InputInOrderCostsOnePass) {
    std::mt19937 random(5);
    const size_t n = 200000;
    struct Shape {
        const char* pName;
        size_t most;  // comparisons allowed
    };
    // in order, reversed without ties, and blocks in order but given in reverse
    const Shape shapes[] = {{"ascending", n + 64}, {"descending", n + 64}, {"reversed blocks", 3 * n}};
    for (const Shape& shape : shapes) {
        std::vector<Item> items = Make(Keys(shape.pName, n, random));
        EXPECT_LE(SortItems(items), shape.most) << shape.pName;
    }
    // a random input takes about n log n
    std::vector<Item> items = Make(Keys("random", n, random));
    // log2(200000) is about 17.6, so n log n is well above 10 * n.
    EXPECT_GT(SortItems(items), 10 * n);
}

TEST(MergeSort, MergeOfRunsThatDoNotOverlap) {
    size_t count = 0;
    MergeSorter<Item, CountingLess> sorter(CountingLess{&count});
    // the right run entirely before the left one: turned around, not merged
    std::vector<Item> items = Make({5, 6, 7, 8, 1, 2, 3});
    std::vector<Item> buffer(4);
    // less(1, 8) and less(3, 5) both hold, so the runs are rotated after 2 comparisons.
    sorter.Merge(items.data(), 0, 4, 7, buffer.data());
    std::vector<int> positions;
    for (const Item& item : items) positions.push_back(item.position);
    EXPECT_EQ(positions, (std::vector<int>{4, 5, 6, 0, 1, 2, 3}));
    EXPECT_LE(count, 2u);
    // equal keys at the seam stay left first
    items = Make({1, 2, 2, 2, 2, 3});
    // The right run's first 2 is not below the left run's last 2, so Merge returns after one
    // comparison.
    sorter.Merge(items.data(), 0, 3, 6, buffer.data());
    positions.clear();
    for (const Item& item : items) positions.push_back(item.position);
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
