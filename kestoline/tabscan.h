// The searches over input text, in the forms the processor allows: for a line's
// TABs and its line end (the one scanner behind both TextReader and FieldCuts),
// and for the bytes text-mode input treats apart.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "byteorder.h"

// A word as a processor of byte order `order` loads it from memory, turned so
// that the byte first in memory is its lowest.
template <ByteOrder order>
inline uint64_t InMemoryOrder(uint64_t loaded) {
    if constexpr (order == ByteOrder::kBig) return SwapBytes(loaded);
    return loaded;
}

// Eight bytes at a time, the search every processor runs: a word holds the bytes
// in memory order, the first in its lowest byte whatever the byte order.
inline uint64_t LoadWord(const char* pBytes) { return InMemoryOrder<kByteOrder>(LoadIn<uint64_t, kByteOrder>(pBytes)); }

// The top bit of every byte of a LoadWord word that equals c, no other bit.
inline uint64_t BytesEqual(uint64_t word, char c) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
    const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The offset in its word of the first byte a BytesEqual mask (not 0) marks.
inline size_t FirstByteAt(uint64_t mask) { return static_cast<size_t>(__builtin_ctzll(mask)) / 8; }

// A mask of the first n bytes of a word, n below 8.
inline uint64_t FirstBytes(size_t n) { return (uint64_t{1} << (8 * n)) - 1; }

// Searches pBase[i, limit) for the first LF, putting the offsets of the TABs
// before it into pTabs[count], pTabs[count + 1], ... while count < maxTabs. Stops
// at the LF, setting lf to its offset and returning where it stopped; without
// an LF before limit, leaves lf alone and returns limit, however many TABs were
// wanted. Reads up to 63 bytes past limit, which must be readable; their bytes
// do not count.
using TabScan = size_t (*)(const char* pBase, size_t i, size_t limit, size_t* pTabs, size_t maxTabs, size_t& count,
                           size_t& lf);

// The offset of the first LF in pBase[i, limit), or limit. Reads up to 63 bytes
// past limit, which must be readable.
using LineEndScan = size_t (*)(const char* pBase, size_t i, size_t limit);

// Ctrl-Z: in text-mode input, the end of the input.
constexpr char kCtrlZ = 26;

// The offset of the first CR, Ctrl-Z or NUL among length bytes of pText, or
// length: the bytes text-mode input treats apart. Reads up to 63 bytes past
// pText + length, which must be readable.
using SpecialScan = size_t (*)(const char* pText, size_t length);

// Writes length bytes of text behind pOut with every "&", "<" and ">" as its HTML
// entity, and returns the end of what it wrote: the escaping of GRIDLEAF's cells.
// Reads up to 15 bytes past text + length, which must be readable, and writes up
// to 16 bytes past the end it returns.
using EscapeScan = char* (*)(char* pOut, const char* text, size_t length);

// The offset of the first "&", "<" or ">" among length bytes of pText, or length:
// the bytes HTML escaping replaces. Reads up to 15 bytes past pText + length,
// which must be readable.
using MarkupScan = size_t (*)(const char* pText, size_t length);

// One form of the searches: what one kind of processor runs.
struct ScanForm {
    const char* pName;
    TabScan pTabs;
    LineEndScan pLineEnd;
    SpecialScan pSpecial;
    EscapeScan pEscape;
    MarkupScan pMarkup;
};

// The processor features a form may need, one bit each.
struct CpuFeature {
    static constexpr uint32_t kPopcnt = 1u << 0;
    static constexpr uint32_t kBmi = 1u << 1;
    static constexpr uint32_t kBmi2 = 1u << 2;
    static constexpr uint32_t kAvx512F = 1u << 3;
    static constexpr uint32_t kAvx512Bw = 1u << 4;
    static constexpr uint32_t kAvx512Vbmi = 1u << 5;
    static constexpr uint32_t kAvx512Vbmi2 = 1u << 6;
    static constexpr uint32_t kAll = (1u << 7) - 1;
};

// The features of this processor (those its system lets programs use too).
uint32_t ProcessorFeatures();

// Every form this build holds, the plainest first: "scalar" (eight bytes at a
// time, what processors other than x86-64 run), "sse2" (16 bytes), "avx512" (64
// bytes), as a processor with the given features runs them: an entry is null
// where one of the features it needs is missing.
std::vector<ScanForm> ScanFormsFor(uint32_t features);

// ScanFormsFor this processor's features.
const std::vector<ScanForm>& ScanForms();

namespace scanchoice {
// The form every search uses; null until the first search chooses it.
extern std::atomic<const ScanForm*> pChosen;
const ScanForm* Choose();
}  // namespace scanchoice

// The form every search uses: each entry the fastest this processor runs, or the
// form the build names (the CMake option KESTO_SCAN).
inline const ScanForm& ChosenScan() {
    const ScanForm* pForm = scanchoice::pChosen.load(std::memory_order_relaxed);
    return pForm ? *pForm : *scanchoice::Choose();
}
inline TabScan ChosenTabScan() { return ChosenScan().pTabs; }

// Finds the TABs of a record (a text without LF): the offsets of the first ones,
// at most maxTabs, go to pTabs. Returns how many were found. Reads nothing past
// the record.
size_t FindTabs(const char* pRecord, size_t length, size_t* pTabs, size_t maxTabs);
// As above with the given search.
size_t FindTabs(const char* pRecord, size_t length, size_t* pTabs, size_t maxTabs, TabScan pScan);

// The first TAB in [pCur, pEnd), or pEnd: for the short searches of a walk from
// field to field, where a field's end is near. Reads nothing past pEnd.
inline const char* NextTab(const char* pCur, const char* pEnd) {
    for (; pEnd - pCur >= 8; pCur += 8)
        if (const uint64_t found = BytesEqual(LoadWord(pCur), '\t')) return pCur + FirstByteAt(found);
    for (; pCur < pEnd; ++pCur)
        if (*pCur == '\t') return pCur;
    return pEnd;
}
