#include "sortkey.h"

#include <algorithm>
#include <cstring>

#include "kestoline.h"
#include "mergesort.h"

namespace {

// The first TAB in [p, end), or end.
inline const unsigned char* FindTab(const unsigned char* p, const unsigned char* end) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // eight bytes at a time: the lowest flagged byte of a word is its first TAB
    constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080, kTabs = 0x0909090909090909;
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        uint64_t x = word ^ kTabs;
        if (uint64_t found = (x - kOnes) & ~x & kHighs) return p + (__builtin_ctzll(found) >> 3);
    }
#endif
    for (; p < end; ++p)
        if (*p == '\t') return p;
    return end;
}

// The order of the pieces that entries hold, as a comparison object for the sort.
struct PieceLess {
    bool operator()(const Entry& a, const Entry& b) const { return a.high != b.high ? a.high < b.high : a.low < b.low; }
};

// Pieces taken in turn for entries that tie; past them the records are compared field by field.
constexpr size_t kDeepestPiece = 4;

// How far ahead of the record it reads a walk over entries asks for a record.
constexpr size_t kPrefetchAhead = 8;

uint64_t BigEndian(const unsigned char* p) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | p[i];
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

const unsigned char* SortKey::SkipArticle(const unsigned char* p, const unsigned char* end) const {
    if (!fTitle) return p;
    size_t length = static_cast<size_t>(end - p);
    if (length >= 4 && FoldCase(p[0]) == 'T' && FoldCase(p[1]) == 'H' && FoldCase(p[2]) == 'E' && p[3] == ' ')
        return p + 4;
    if (length >= 3 && FoldCase(p[0]) == 'A' && FoldCase(p[1]) == 'N' && p[2] == ' ') return p + 3;
    if (length >= 2 && FoldCase(p[0]) == 'A' && p[1] == ' ') return p + 2;
    return p;
}

void SortKey::FindKeys(const char* text, size_t length, KeyTexts& keys) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    int field = 1;  // p is the start of this field; at end, every field from here on is empty
    for (size_t k : byNumber) {
        for (; field < fields[k] && p < end; ++field) {
            p = FindTab(p, end);
            if (p < end) ++p;
        }
        const unsigned char* e = FindTab(p, end);
        keys.b[k] = SkipArticle(p, e);
        keys.e[k] = e;
        if (e < end) {
            p = e + 1;
            ++field;
        } else {
            p = end;
        }
    }
}

void SortKey::MakePiece(const char* text, size_t length, size_t piece, Entry& entry) const {
    KeyTexts keys;
    FindKeys(text, length, keys);
    unsigned char bytes[kMore] = {};
    size_t skip = piece * kPiece;  // key bytes before the piece
    size_t count = 0;              // key bytes from the piece on, up to kMore
    size_t zeros = 0;              // field ends not yet counted: only a later non-empty field needs them
    for (size_t k = 0; k < fields.size(); ++k) {
        const unsigned char* b = keys.b[k];
        const unsigned char* e = keys.e[k];
        if (b < e) {
            size_t skipped = std::min(skip, zeros);
            skip -= skipped;
            count = std::min<size_t>(count + zeros - skipped, kMore);  // bytes holds 0 bytes already
            zeros = 0;
            skipped = std::min(skip, static_cast<size_t>(e - b));
            skip -= skipped;
            for (b += skipped; b < e && count < kMore; ++b, ++count)
                if (count < kPiece) bytes[count] = FoldCase(*b);
            if (count >= kMore) break;
        }
        ++zeros;
    }
    bytes[kPiece] = static_cast<unsigned char>(count);
    entry.high = BigEndian(bytes);
    entry.low = BigEndian(bytes + 8);
}

int SortKey::Compare(const char* a, size_t aLength, const char* b, size_t bLength) const {
    KeyTexts keysA, keysB;
    FindKeys(a, aLength, keysA);
    FindKeys(b, bLength, keysB);
    for (size_t k = 0; k < fields.size(); ++k) {
        const unsigned char* ab = keysA.b[k];
        const unsigned char* bb = keysB.b[k];
        size_t la = static_cast<size_t>(keysA.e[k] - ab), lb = static_cast<size_t>(keysB.e[k] - bb);
        for (size_t i = 0, n = std::min(la, lb); i < n; ++i) {
            unsigned char x = FoldCase(ab[i]), y = FoldCase(bb[i]);
            if (x != y) return x < y ? -1 : 1;
        }
        if (la != lb) return la < lb ? -1 : 1;
    }
    return 0;
}

void SortKey::Sort(Entry* entries, size_t n, Entry* buffer) const {
    MergeSorter<Entry, PieceLess>(PieceLess()).Sort(entries, n, buffer);
    SortTies(entries, n, buffer, 1);
}

// The entries are in the order of the pieces they hold, number piece - 1: sorts
// each stretch of them that tie there on keys that go on.
void SortKey::SortTies(Entry* entries, size_t n, Entry* buffer, size_t piece) const {
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && !PieceOrder(entries[i], entries[j])) ++j;
        if (j - i > 1 && GoesOn(entries[i])) SortGroup(entries + i, j - i, buffer, piece);
        i = j;
    }
}

// Sorts entries that tie on their pieces before number piece by that piece and
// the ones after it, and gives them back the piece they tie on.
void SortKey::SortGroup(Entry* entries, size_t n, Entry* buffer, size_t piece) const {
    if (piece > kDeepestPiece) {
        // keys this much alike are compared field by field
        MergeSorter<Entry, EntryLess>(EntryLess{this}).Sort(entries, n, buffer);
        return;
    }
    const Entry tied = entries[0];
    for (size_t i = 0; i < n; ++i) {
#if defined(__GNUC__)
        if (i + kPrefetchAhead < n) __builtin_prefetch(entries[i + kPrefetchAhead].pRecord);
#endif
        TakePiece(entries[i], piece);
    }
    MergeSorter<Entry, PieceLess>(PieceLess()).Sort(entries, n, buffer);
    SortTies(entries, n, buffer, piece + 1);
    for (size_t i = 0; i < n; ++i) {
        entries[i].high = tied.high;
        entries[i].low = tied.low;
    }
}
