#include "sortkey.h"

#include <algorithm>
#include <cstring>

#include "kestoline.h"
#include "mergesort.h"

namespace {

// The first TAB in [p, end), or end.
inline const unsigned char* FindTab(const unsigned char* pCur, const unsigned char* pEnd) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // eight bytes at a time: the lowest flagged byte of a word is its first TAB
    constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080, kTabs = 0x0909090909090909;
    for (; pEnd - pCur >= 8; pCur += 8) {
        uint64_t word;
        std::memcpy(&word, pCur, 8);
        uint64_t x = word ^ kTabs;
        if (uint64_t found = (x - kOnes) & ~x & kHighs) return pCur + (__builtin_ctzll(found) >> 3);
    }
#endif
    for (; pCur < pEnd; ++pCur)
        if (*pCur == '\t') return pCur;
    return pEnd;
}

// The order of the pieces that entries hold, as a comparison object for the sort.
struct PieceLess {
    bool operator()(const Entry& a, const Entry& b) const { return a.high != b.high ? a.high < b.high : a.low < b.low; }
};

// Pieces taken in turn for entries that tie; past them the records are compared field by field.
constexpr size_t kDeepestPiece = 4;

// How far ahead of the record it reads a walk over entries asks for a record.
constexpr size_t kPrefetchAhead = 8;

uint64_t BigEndian(const unsigned char* pCur) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | pCur[i];
    return value;
}

}  // namespace

SortKey::SortKey(const std::vector<int>& fieldNumbers, bool fSkipArticles) : fTitle(fSkipArticles) {
    for (int number : fieldNumbers) {
        int field = std::max(1, number);
        if (fields.size() < kMaxFields && std::find(fields.begin(), fields.end(), field) == fields.end())
            fields.push_back(field);
    }
    for (size_t k = 0; k < fields.size(); ++k) byNumber.push_back(k);
    std::sort(byNumber.begin(), byNumber.end(), [this](size_t a, size_t b) { return fields[a] < fields[b]; });
}

const unsigned char* SortKey::SkipArticle(const unsigned char* pCur, const unsigned char* pEnd) const {
    if (!fTitle) return pCur;
    size_t length = static_cast<size_t>(pEnd - pCur);
    if (length >= 4 && FoldCase(pCur[0]) == 'T' && FoldCase(pCur[1]) == 'H' && FoldCase(pCur[2]) == 'E' &&
        pCur[3] == ' ')
        return pCur + 4;
    if (length >= 3 && FoldCase(pCur[0]) == 'A' && FoldCase(pCur[1]) == 'N' && pCur[2] == ' ') return pCur + 3;
    if (length >= 2 && FoldCase(pCur[0]) == 'A' && pCur[1] == ' ') return pCur + 2;
    return pCur;
}

void SortKey::FindKeys(const char* pText, size_t length, KeyTexts& keys) const {
    const unsigned char* pCur = reinterpret_cast<const unsigned char*>(pText);
    const unsigned char* pEnd = pCur + length;
    int field = 1;  // p is the start of this field; at end, every field from here on is empty
    for (size_t k : byNumber) {
        for (; field < fields[k] && pCur < pEnd; ++field) {
            pCur = FindTab(pCur, pEnd);
            if (pCur < pEnd) ++pCur;
        }
        const unsigned char* pE = FindTab(pCur, pEnd);
        keys.b[k] = SkipArticle(pCur, pE);
        keys.e[k] = pE;
        if (pE < pEnd) {
            pCur = pE + 1;
            ++field;
        } else {
            pCur = pEnd;
        }
    }
}

void SortKey::MakePiece(const char* pText, size_t length, size_t piece, Entry& entry) const {
    KeyTexts keys;
    FindKeys(pText, length, keys);
    unsigned char bytes[kMore] = {};
    size_t skip = piece * kPiece;  // key bytes before the piece
    size_t count = 0;              // key bytes from the piece on, up to kMore
    size_t zeros = 0;              // field ends not yet counted: only a later non-empty field needs them
    for (size_t k = 0; k < fields.size(); ++k) {
        const unsigned char* pB = keys.b[k];
        const unsigned char* pE = keys.e[k];
        if (pB < pE) {
            size_t skipped = std::min(skip, zeros);
            skip -= skipped;
            count = std::min<size_t>(count + zeros - skipped, kMore);  // bytes holds 0 bytes already
            zeros = 0;
            skipped = std::min(skip, static_cast<size_t>(pE - pB));
            skip -= skipped;
            for (pB += skipped; pB < pE && count < kMore; ++pB, ++count)
                if (count < kPiece) bytes[count] = FoldCase(*pB);
            if (count >= kMore) break;
        }
        ++zeros;
    }
    bytes[kPiece] = static_cast<unsigned char>(count);
    entry.high = BigEndian(bytes);
    entry.low = BigEndian(bytes + 8);
}

int SortKey::Compare(const char* pA, size_t aLength, const char* pB, size_t bLength) const {
    KeyTexts keysA, keysB;
    FindKeys(pA, aLength, keysA);
    FindKeys(pB, bLength, keysB);
    for (size_t k = 0; k < fields.size(); ++k) {
        const unsigned char* pAb = keysA.b[k];
        const unsigned char* pBb = keysB.b[k];
        size_t la = static_cast<size_t>(keysA.e[k] - pAb), lb = static_cast<size_t>(keysB.e[k] - pBb);
        for (size_t i = 0, n = std::min(la, lb); i < n; ++i) {
            unsigned char x = FoldCase(pAb[i]), y = FoldCase(pBb[i]);
            if (x != y) return x < y ? -1 : 1;
        }
        if (la != lb) return la < lb ? -1 : 1;
    }
    return 0;
}

void SortKey::Sort(Entry* pEntries, size_t n, Entry* pBuffer) const {
    MergeSorter<Entry, PieceLess>(PieceLess()).Sort(pEntries, n, pBuffer);
    SortTies(pEntries, n, pBuffer, 1);
}

// The entries are in the order of the pieces they hold, number piece - 1: sorts
// each stretch of them that tie there on keys that go on.
void SortKey::SortTies(Entry* pEntries, size_t n, Entry* pBuffer, size_t piece) const {
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && !PieceOrder(pEntries[i], pEntries[j])) ++j;
        if (j - i > 1 && GoesOn(pEntries[i])) SortGroup(pEntries + i, j - i, pBuffer, piece);
        i = j;
    }
}

// Sorts entries that tie on their pieces before number piece by that piece and
// the ones after it, and gives them back the piece they tie on.
void SortKey::SortGroup(Entry* pEntries, size_t n, Entry* pBuffer, size_t piece) const {
    if (piece > kDeepestPiece) {
        // keys this much alike are compared field by field
        MergeSorter<Entry, EntryLess>(EntryLess{this}).Sort(pEntries, n, pBuffer);
        return;
    }
    const Entry tied = pEntries[0];
    for (size_t i = 0; i < n; ++i) {
#if defined(__GNUC__)
        if (i + kPrefetchAhead < n) __builtin_prefetch(pEntries[i + kPrefetchAhead].pRecord);
#endif
        TakePiece(pEntries[i], piece);
    }
    MergeSorter<Entry, PieceLess>(PieceLess()).Sort(pEntries, n, pBuffer);
    SortTies(pEntries, n, pBuffer, piece + 1);
    for (size_t i = 0; i < n; ++i) {
        pEntries[i].high = tied.high;
        pEntries[i].low = tied.low;
    }
}
