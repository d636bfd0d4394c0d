#include "tabscan.h"

#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "scanforms.h"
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

// Every distinct function of one entry, named by the form it comes from.
template <typename Entry>
std::vector<std::pair<std::string, Entry>> Distinct(Entry ScanForm::*pEntry) {
    std::vector<std::pair<std::string, Entry>> found;
    std::set<Entry> seen;
    for (const ScanForm& form : ScanForms()) {
        if (form.*pEntry == nullptr) {
            std::cout << "[ SKIPPED  ] the " << form.pName << " form of this entry: not on this processor\n";
            continue;
        }
        if (seen.insert(form.*pEntry).second) found.emplace_back(form.pName, form.*pEntry);
    }
    return found;
}

// Checks one call of a TabScan against the byte-by-byte search. The text holds
// 64 readable bytes past limit.
::testing::AssertionResult ScansAsBytes(TabScan pScan, const std::string& text, size_t start, size_t limit,
                                        size_t maxTabs, size_t count0) {
    constexpr size_t kSentinel = 12345;
    const size_t firstLf = FirstLf(text, start, limit);
    std::vector<size_t> tabs(maxTabs + 8, kSentinel);
    size_t count = count0, lf = SIZE_MAX;
    const size_t stop = pScan(text.data(), start, limit, tabs.data(), maxTabs, count, lf);
    auto failure = [&]() {
        return ::testing::AssertionFailure()
               << "start " << start << " limit " << limit << " maxTabs " << maxTabs << " count0 " << count0 << ": ";
    };
    if (std::vector<size_t>(tabs.begin() + static_cast<long>(count0), tabs.begin() + static_cast<long>(count)) !=
        TabsBefore(text, start, limit, maxTabs - count0))
        return failure() << "wrong TABs, " << count - count0 << " found";
    for (size_t k = 0; k < tabs.size(); ++k)
        if ((k < count0 || k >= count) && tabs[k] != kSentinel) return failure() << "wrote tabs[" << k << "]";
    if (lf != SIZE_MAX) {
        if (lf != firstLf) return failure() << "LF at " << lf << ", not " << firstLf;
        return ::testing::AssertionSuccess();
    }
    // No LF found: the whole range was searched, however many TABs were wanted.
    if (stop != limit) return failure() << "stopped at " << stop;
    if (firstLf != SIZE_MAX) return failure() << "missed the LF at " << firstLf;
    return ::testing::AssertionSuccess();
}

// 64 bytes past the end that a search must not count: LFs and TABs.
const std::string kCountsNot = [] {
    std::string s;
    for (int k = 0; k < 32; ++k) s += "\n\t";
    return s;
}();

// Texts with one byte of interest at every offset of the first chunks of 16 and
// 64 bytes and at the very end: in front, start bytes; then length bytes to scan;
// then bytes that must not count. make(length, at) builds the scanned bytes.
template <typename Check, typename Make>
void EveryOffset(Make make, Check check) {
    for (size_t start : {size_t{0}, size_t{3}}) {
        for (size_t length = 0; length <= 140; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                const std::string text = std::string(start, 'x') + make(length, at) + kCountsNot;
                check(text, start, start + length, at);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

TEST(TabScan, EveryFormAtEveryOffset) {
    for (const auto& [name, pScan] : Distinct(&ScanForm::pTabs)) {
        SCOPED_TRACE(name);
        // An LF among TABs, which wants the TABs cut at the LF.
        EveryOffset(
            [](size_t length, size_t at) {
                std::string s(length, '\t');
                if (at < length) s[at] = '\n';
                return s;
            },
            [&](const std::string& text, size_t start, size_t limit, size_t) {
                for (size_t maxTabs : {size_t{0}, size_t{1}, size_t{2}, size_t{9}, size_t{200}})
                    for (size_t count0 : {size_t{0}, maxTabs > 1 ? maxTabs - 1 : 0})
                        ASSERT_TRUE(ScansAsBytes(pScan, text, start, limit, maxTabs, count0));
            });
        // One TAB and no LF, or one LF alone.
        for (char c : {'\t', '\n'}) {
            EveryOffset(
                [c](size_t length, size_t at) {
                    std::string s(length, 'a');
                    if (at < length) s[at] = c;
                    return s;
                },
                [&](const std::string& text, size_t start, size_t limit, size_t) {
                    for (size_t maxTabs : {size_t{0}, size_t{1}, size_t{3}})
                        ASSERT_TRUE(ScansAsBytes(pScan, text, start, limit, maxTabs, 0));
                });
        }
    }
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
    for (const auto& [name, pScan] : Distinct(&ScanForm::pTabs)) {
        TestRandom random(5);
        for (int round = 0; round < 20000; ++round) {
            const size_t start = random.Below(3000);
            const size_t limit = start + random.Below(400);
            const size_t maxTabs = std::vector<size_t>{0, 1, 2, 5, 9, 16, 17, 70, 500}[random.Below(9)];
            const size_t count0 = maxTabs ? random.Below(static_cast<unsigned>(maxTabs)) : 0;
            ASSERT_TRUE(ScansAsBytes(pScan, text, start, limit, maxTabs, count0)) << name << " round " << round;
        }
    }
}

TEST(LineEndScan, EveryFormAtEveryOffset) {
    for (const auto& [name, pScan] : Distinct(&ScanForm::pLineEnd)) {
        SCOPED_TRACE(name);
        EveryOffset(
            [](size_t length, size_t at) {
                std::string s(length, 'a');
                for (size_t k = 1; k < length; k += 5) s[k] = '\t';
                if (at < length) s[at] = '\n';
                // The byte at the limit is no LF, the next one is.
                return s + '\t';
            },
            [&](const std::string& text, size_t start, size_t limit, size_t at) {
                const size_t expected = start + at < limit ? start + at : limit;
                ASSERT_EQ(pScan(text.data(), start, limit), expected) << "start " << start << " limit " << limit;
            });
    }
}

// The searches for a few bytes: the text-mode bytes, and those HTML escaping replaces.
struct ByteSearch {
    const char* pName;
    SpecialScan ScanForm::*pEntry;
    std::string bytes;
    size_t readable;  // bytes past the text a form may read
};

const ByteSearch kByteSearches[] = {
    {"special", &ScanForm::pSpecial, std::string("\r\x1a\0", 3), 64},
    {"markup", &ScanForm::pMarkup, "&<>", 16},
};

TEST(ByteSearch, EveryFormAtEveryOffset) {
    for (const ByteSearch& search : kByteSearches) {
        for (const auto& [name, pScan] : Distinct(search.pEntry)) {
            SCOPED_TRACE(std::string(search.pName) + " " + name);
            for (char c : search.bytes) {
                EveryOffset(
                    [c, &search](size_t length, size_t at) {
                        std::string s(length, 'a');
                        for (size_t k = 1; k < length; k += 3) s[k] = k % 2 ? '\n' : '\t';
                        if (at < length) s[at] = c;
                        return s + std::string(search.readable, c);
                    },
                    [&](const std::string& text, size_t start, size_t limit, size_t at) {
                        const size_t length = limit - start;
                        ASSERT_EQ(pScan(text.data() + start, length), at) << "length " << length << " byte " << int{c};
                    });
            }
        }
    }
}

TEST(ByteSearch, EveryFormFindsTheFirst) {
    for (const ByteSearch& search : kByteSearches) {
        // Mostly other bytes of every value, now and then one searched for, and
        // readable bytes behind that would be found.
        const std::string text =
            RandomText(7, 5000,
                       [&](size_t, unsigned pick) {
                           return pick < 6 ? search.bytes[pick % search.bytes.size()] : static_cast<char>(pick * 37);
                       }) +
            std::string(search.readable, search.bytes[0]);
        for (const auto& [name, pScan] : Distinct(search.pEntry)) {
            TestRandom random(9);
            for (int round = 0; round < 20000; ++round) {
                const size_t start = random.Below(4000);
                const size_t length = random.Below(700);
                const size_t first = text.find_first_of(search.bytes, start);
                const size_t expected = first < start + length ? first - start : length;
                ASSERT_EQ(pScan(text.data() + start, length), expected)
                    << search.pName << " " << name << " round " << round;
            }
        }
    }
}

// A processor of either byte order turns its loaded words into the same memory
// order word: the first byte lowest.
TEST(ByteOrders, EitherOrdersLoadInMemoryOrder) {
    const char bytes[8] = {'\t', '\n', 'a', '\x80', '\xff', 0, 'z', '\r'};
    uint64_t inMemory = 0, loadedLittle = 0, loadedBig = 0;
    for (size_t k = 0; k < 8; ++k) {
        const uint64_t byte = static_cast<unsigned char>(bytes[k]);
        inMemory |= byte << (8 * k);
        loadedLittle |= byte << (8 * k);
        loadedBig |= byte << (8 * (7 - k));
    }
    EXPECT_EQ((LoadIn<uint64_t, ByteOrder::kLittle>(bytes)), loadedLittle);
    EXPECT_EQ((LoadIn<uint64_t, ByteOrder::kBig>(bytes)), loadedBig);
    EXPECT_EQ(InMemoryOrder<ByteOrder::kLittle>(loadedLittle), inMemory);
    EXPECT_EQ(InMemoryOrder<ByteOrder::kBig>(loadedBig), inMemory);
    EXPECT_EQ(LoadWord(bytes), inMemory);
    EXPECT_EQ(FirstByteAt(BytesEqual(LoadWord(bytes), '\n')), 1u);
}

std::string EscapedByBytes(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// Escapes text with a form: bytes to escape stand past the text, where the form
// may read but must not take them.
std::string EscapedBy(EscapeScan pEscape, const std::string& text) {
    const std::string input = text + std::string(16, '&');
    std::string out(5 * text.size() + 16, '.');
    char* pEnd = pEscape(out.data(), input.data(), text.size());
    return out.substr(0, static_cast<size_t>(pEnd - out.data()));
}

TEST(EscapeScan, EveryFormAtEveryOffset) {
    // Each byte to escape at every offset of the first blocks and at the end;
    // also with a second one a block behind.
    for (const auto& [name, pEscape] : Distinct(&ScanForm::pEscape)) {
        for (size_t length = 0; length <= 80; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                for (char c : {'&', '<', '>'}) {
                    for (size_t second : {size_t{0}, size_t{8}, size_t{16}}) {
                        std::string text(length, 'a');
                        if (at < length) text[at] = c;
                        if (second && at + second < length) text[at + second] = '>';
                        ASSERT_EQ(EscapedBy(pEscape, text), EscapedByBytes(text))
                            << name << " length " << length << " at " << at << " second " << second;
                    }
                }
            }
        }
        // Every byte value, and every byte to escape in a row.
        std::string all;
        for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
        EXPECT_EQ(EscapedBy(pEscape, all), EscapedByBytes(all)) << name;
        EXPECT_EQ(EscapedBy(pEscape, std::string(40, '<')), EscapedByBytes(std::string(40, '<'))) << name;
    }
}

TEST(ScanForms, ScalarFirstAndWholeAndTheChosenFormRuns) {
    const std::vector<ScanForm>& forms = ScanForms();
    ASSERT_FALSE(forms.empty());
    EXPECT_STREQ(forms.front().pName, "scalar");
    EXPECT_TRUE(forms.front().pTabs && forms.front().pLineEnd && forms.front().pSpecial && forms.front().pEscape &&
                forms.front().pMarkup);
    const ScanForm& chosen = ChosenScan();
    EXPECT_TRUE(chosen.pTabs && chosen.pLineEnd && chosen.pSpecial && chosen.pEscape && chosen.pMarkup);
    ASSERT_FALSE(RunnableScanForms().empty());
    EXPECT_EQ(ChosenTabScan(), chosen.pTabs);
}

TEST(FindTabs, EveryFormAtEveryLength) {
    for (const ScanForm& form : RunnableScanForms()) {
        for (size_t length = 0; length <= 200; ++length) {
            for (size_t at = 0; at < length; at += (length < 70 ? 1 : 7)) {
                // A copy of exactly length bytes, so that a sanitizer sees a read past it.
                std::vector<char> record(length, 'a');
                for (size_t k = at; k < length; k += 13) record[k] = '\t';
                std::vector<size_t> expected;
                for (size_t k = 0; k < length; ++k)
                    if (record[k] == '\t') expected.push_back(k);
                for (size_t maxTabs : {size_t{1}, size_t{4}, size_t{50}}) {
                    std::vector<size_t> tabs(maxTabs);
                    const size_t count = FindTabs(record.data(), length, tabs.data(), maxTabs, form.pTabs);
                    const size_t want = std::min(maxTabs, expected.size());
                    ASSERT_EQ(std::vector<size_t>(tabs.begin(), tabs.begin() + static_cast<long>(count)),
                              std::vector<size_t>(expected.begin(), expected.begin() + static_cast<long>(want)))
                        << form.pName << " length " << length << " at " << at;
                }
            }
        }
    }
}

// The features each entry of each form needs: those its target attribute names.
struct GateRow {
    const char* pForm;
    const char* pEntry;
    uint32_t needs;
};

void PrintTo(const GateRow& row, std::ostream* pOut) { *pOut << row.pForm << " " << row.pEntry; }

constexpr uint32_t kAvx512Base = CpuFeature::kAvx512F | CpuFeature::kAvx512Bw | CpuFeature::kBmi;
const GateRow kGate[] = {
    {"scalar", "tabs", 0},
    {"scalar", "line end", 0},
    {"scalar", "special", 0},
    {"scalar", "escape", 0},
    {"scalar", "markup", 0},
#if defined(__SSE2__)
    {"sse2", "tabs", 0},
    {"sse2", "line end", 0},
    {"sse2", "special", 0},
    {"sse2", "escape", 0},
    {"sse2", "markup", 0},
#endif
#if defined(__x86_64__) && defined(__GNUC__)
    {"avx512", "tabs",
     kAvx512Base | CpuFeature::kBmi2 | CpuFeature::kAvx512Vbmi | CpuFeature::kAvx512Vbmi2 | CpuFeature::kPopcnt},
    {"avx512", "line end", kAvx512Base | CpuFeature::kBmi2},
    {"avx512", "special", kAvx512Base},
    {"avx512", "markup", kAvx512Base},
#endif
};

// Whether form has the entry named entry.
bool FormHas(const ScanForm& form, const std::string& entry) {
    return entry == "tabs"       ? form.pTabs != nullptr
           : entry == "line end" ? form.pLineEnd != nullptr
           : entry == "special"  ? form.pSpecial != nullptr
           : entry == "markup"   ? form.pMarkup != nullptr
                                 : form.pEscape != nullptr;
}

// Whether the form named row.pForm has row's entry on a processor with features.
bool HasEntry(const GateRow& row, uint32_t features) {
    for (const ScanForm& form : ScanFormsFor(features)) {
        if (std::string(form.pName) == row.pForm) return FormHas(form, row.pEntry);
    }
    ADD_FAILURE() << "no form " << row.pForm;
    return false;
}

class DispatchGate : public ::testing::TestWithParam<GateRow> {};

// An entry is there with every feature it needs, and gone without any one of them.
TEST_P(DispatchGate, EachNeededFeatureIsChecked) {
    const GateRow& row = GetParam();
    EXPECT_TRUE(HasEntry(row, CpuFeature::kAll));
    EXPECT_TRUE(HasEntry(row, row.needs));
    for (uint32_t bit = 1; bit & CpuFeature::kAll; bit <<= 1)
        EXPECT_EQ(HasEntry(row, CpuFeature::kAll & ~bit), (row.needs & bit) == 0) << "without feature bit " << bit;
}

INSTANTIATE_TEST_SUITE_P(Forms, DispatchGate, ::testing::ValuesIn(kGate),
                         [](const ::testing::TestParamInfo<GateRow>& rowInfo) {
                             std::string name = std::string(rowInfo.param.pForm) + "_" + rowInfo.param.pEntry;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(DispatchGateTable, HasARowForEveryFormAndEntry) {
    size_t rows = 0;
    for (const ScanForm& form : ScanFormsFor(CpuFeature::kAll)) {
        for (const char* pEntry : {"tabs", "line end", "special", "escape", "markup"}) {
            if (!FormHas(form, pEntry)) continue;  // a form with no such entry at all
            bool fFound = false;
            for (const GateRow& row : kGate)
                fFound |= std::string(row.pForm) == form.pName && row.pEntry == std::string(pEntry);
            EXPECT_TRUE(fFound) << form.pName << " " << pEntry;
            ++rows;
        }
    }
    EXPECT_EQ(rows, std::size(kGate));
}

#if defined(__x86_64__) && defined(__GNUC__)
// This processor's features as its cpuid instruction and its system's saved
// state (XCR0) tell them, read here without the compiler's help.
uint32_t FeaturesFromCpuid() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    uint32_t features = 0;
    if (c & (1u << 23)) features |= CpuFeature::kPopcnt;
    bool fZmmState = false;
    if (c & (1u << 27)) {  // OSXSAVE: XCR0 is readable
        unsigned low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        fZmmState = (low & 0xe6) == 0xe6;  // SSE, AVX, opmask and both halves of the ZMM state
    }
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return features;
    if (b & (1u << 3)) features |= CpuFeature::kBmi;
    if (b & (1u << 8)) features |= CpuFeature::kBmi2;
    if (fZmmState) {
        if (b & (1u << 16)) features |= CpuFeature::kAvx512F;
        if (b & (1u << 30)) features |= CpuFeature::kAvx512Bw;
        if (c & (1u << 1)) features |= CpuFeature::kAvx512Vbmi;
        if (c & (1u << 6)) features |= CpuFeature::kAvx512Vbmi2;
    }
    return features;
}

// Under qemu-x86_64 -cpu MODEL (scripts/processors.sh) this is the model's.
TEST(ProcessorFeatures, AreThoseCpuidGives) {
    EXPECT_EQ(ProcessorFeatures(), FeaturesFromCpuid());
    std::cout << "[   INFO   ] chosen: tabs from " << ChosenScan().pName << ", features 0x" << std::hex
              << ProcessorFeatures() << std::dec << "\n";
}
#endif

}  // namespace
