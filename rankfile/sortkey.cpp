#include "sortkey.h"

#include <algorithm>
#include <cstring>

#include "kestoline.h"
#include "mergesort.h"

namespace {

// Finds the fields of one record, walking on from the last field found.
class FieldWalker {
public:
    FieldWalker(const char* text, size_t length)
        : pStart(reinterpret_cast<const unsigned char*>(text)), pEnd(pStart + length), pField(pStart) {}

    // The text [b, e) of field number (1 or more); false past the last field.
    bool Find(int number, const unsigned char*& b, const unsigned char*& e) {
        if (number < field || !pField) {
            field = 1;
            pField = pStart;
        }
        for (; field < number; ++field) {
            const void* tab = std::memchr(pField, '\t', static_cast<size_t>(pEnd - pField));
            if (!tab) {
                pField = nullptr;
                return false;
            }
            pField = static_cast<const unsigned char*>(tab) + 1;
        }
        const void* tab = std::memchr(pField, '\t', static_cast<size_t>(pEnd - pField));
        b = pField;
        e = tab ? static_cast<const unsigned char*>(tab) : pEnd;
        return true;
    }

private:
    const unsigned char* pStart;
    const unsigned char* pEnd;
    const unsigned char* pField;  // start of field number `field`; null once past the last
    int field = 1;
};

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
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
    }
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

void SortKey::MakePiece(const char* text, size_t length, size_t piece, Entry& entry) const {
    unsigned char bytes[kMore] = {};
    size_t skip = piece * kPiece;  // key bytes before the piece
    size_t count = 0;              // key bytes from the piece on, up to kMore
    size_t zeros = 0;              // field ends not yet counted: only a later non-empty field needs them
    FieldWalker walker(text, length);
    for (int field : fields) {
        const unsigned char* b;
        const unsigned char* e;
        if (walker.Find(field, b, e)) {
            b = SkipArticle(b, e);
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
        }
        ++zeros;
    }
    bytes[kPiece] = static_cast<unsigned char>(count);
    entry.high = BigEndian(bytes);
    entry.low = BigEndian(bytes + 8);
}

int SortKey::Compare(const char* a, size_t aLength, const char* b, size_t bLength) const {
    FieldWalker walkerA(a, aLength), walkerB(b, bLength);
    for (int field : fields) {
        const unsigned char *ab = nullptr, *ae = nullptr, *bb = nullptr, *be = nullptr;
        if (walkerA.Find(field, ab, ae)) ab = SkipArticle(ab, ae);
        if (walkerB.Find(field, bb, be)) bb = SkipArticle(bb, be);
        size_t la = static_cast<size_t>(ae - ab), lb = static_cast<size_t>(be - bb);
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
