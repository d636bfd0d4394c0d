#include "sortkey.h"

#include <algorithm>
#include <cstring>

#include "kestoline.h"
#include "mergesort.h"

namespace {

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
        if (fields.size() < kMaxKeys && std::find(fields.begin(), fields.end(), field) == fields.end())
            fields.push_back(field);
    }
    for (size_t k = 0; k < fields.size(); ++k) byNumber.push_back(k);
    std::sort(byNumber.begin(), byNumber.end(), [this](size_t a, size_t b) { return fields[a] < fields[b]; });
    for (size_t k : byNumber) ascending.push_back(fields[k]);
}

const unsigned char* SortKey::SkipArticle(const unsigned char* pCur, const unsigned char* pEnd) const {
    if (!fTitle) return pCur;
    const size_t length = static_cast<size_t>(pEnd - pCur);
    const char* pText = reinterpret_cast<const char*>(pCur);
    if (length >= 4 && EqualsFolded(pText, "THE ", 4)) return pCur + 4;
    if (length >= 3 && EqualsFolded(pText, "AN ", 3)) return pCur + 3;
    if (length >= 2 && EqualsFolded(pText, "A ", 2)) return pCur + 2;
    return pCur;
}

void SortKey::FindKeys(const char* pText, size_t length, KeyTexts& keys) const {
    const unsigned char* pBase = reinterpret_cast<const unsigned char*>(pText);
    FieldCuts::Locate(pText, length, ascending.data(), ascending.size(), [&](size_t j, size_t start, size_t end) {
        const size_t k = byNumber[j];
        keys.e[k] = pBase + end;
        keys.b[k] = SkipArticle(pBase + start, pBase + end);
    });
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
        const size_t aKey = static_cast<size_t>(keysA.e[k] - keysA.b[k]);
        const size_t bKey = static_cast<size_t>(keysB.e[k] - keysB.b[k]);
        if (int order = CompareFolded(reinterpret_cast<const char*>(keysA.b[k]), aKey,
                                      reinterpret_cast<const char*>(keysB.b[k]), bKey))
            return order;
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
