// The searches over input text, in the forms the processor allows: for a line's
// TABs and its line end (the one scanner behind both TextReader and FieldCuts),
// and for the bytes text-mode input treats apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Searches pBase[i, limit) for the first LF, putting the offsets of the TABs
// before it into pTabs[count], pTabs[count + 1], ... while count < maxTabs. Stops
// at the LF, setting lf to its offset; a form may stop before it once count
// reaches maxTabs, leaving lf alone, and return where a search for the LF
// would go on (at most limit). Reads
// up to 63 bytes past limit, which must be readable; their bytes do not count.
using TabScan = size_t (*)(const char* pBase, size_t i, size_t limit, size_t* pTabs, size_t maxTabs, size_t& count,
                           size_t& lf);

// Sixteen bytes at a time (SSE2), or one at a time where there is no SSE2.
TabScan BaselineTabScan();
// 64 bytes at a time where the processor has AVX-512 (BW, VBMI and VBMI2), else the baseline.
TabScan FastestTabScan();
// The form every search uses: FastestTabScan, chosen on the first call.
inline TabScan ChosenTabScan() {
    static const TabScan pScan = FastestTabScan();
    return pScan;
}

// Ctrl-Z: in text-mode input, the end of the input.
constexpr char kCtrlZ = 26;

// The offset of the first CR, Ctrl-Z or NUL among length bytes of pText, or
// length: the bytes text-mode input treats apart. Reads up to 63 bytes past
// pText + length, which must be readable.
using SpecialScan = size_t (*)(const char* pText, size_t length);
SpecialScan BaselineSpecialScan();
SpecialScan FastestSpecialScan();

// Finds the TABs of a record (a text without LF): the offsets of the first ones,
// at most maxTabs, go to pTabs. Returns how many were found. Reads nothing past
// the record.
size_t FindTabs(const char* pRecord, size_t length, size_t* pTabs, size_t maxTabs);

// The first TAB in [pCur, pEnd), or pEnd: for the short searches of a walk from
// field to field, where a field's end is near. Reads nothing past pEnd.
inline const char* NextTab(const char* pCur, const char* pEnd) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes at a time: the lowest flagged byte of a word is its first TAB.
    constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080, kTabs = 0x0909090909090909;
    for (; pEnd - pCur >= 8; pCur += 8) {
        uint64_t word;
        std::memcpy(&word, pCur, 8);
        const uint64_t x = word ^ kTabs;
        if (const uint64_t found = (x - kOnes) & ~x & kHighs) return pCur + (__builtin_ctzll(found) >> 3);
    }
#endif
    for (; pCur < pEnd; ++pCur)
        if (*pCur == '\t') return pCur;
    return pEnd;
}
