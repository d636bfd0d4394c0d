// The order of the records: key fields compared one after another, a-z folded
// onto A-Z, bytes as unsigned values, a text that ends first sorting first, and
// with article skipping a leading "The ", "An " or "A " left out of every key field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolframe.h"

// A held record: its text length (2 bytes), then its text. Records are at most
// 10001 bytes long.
namespace record {
constexpr size_t kHeader = 2;
static_assert(kPieceLength < size_t(1) << (8 * kHeader), "a record's length must fit its header");
inline size_t Length(const unsigned char* pRecord) { return pRecord[0] | (size_t(pRecord[1]) << 8); }
inline const char* Text(const unsigned char* pRecord) { return reinterpret_cast<const char*>(pRecord + kHeader); }
inline size_t Size(const unsigned char* pRecord) { return kHeader + Length(pRecord); }
inline void WriteHeader(unsigned char* pRecord, size_t length) {
    pRecord[0] = static_cast<unsigned char>(length);
    pRecord[1] = static_cast<unsigned char>(length >> 8);
}
}  // namespace record

// A record in the sort and one piece of its packed key, so that most comparisons
// never touch the record itself. A piece is 15 bytes of the key from some offset
// on, padded with 0 bytes, then a byte telling how many key bytes are left from
// that offset, up to kMore for any more than 15; the 16 bytes are held as two
// big-endian numbers. Two pieces taken at the same offset compare as the keys
// do from there, except that two pieces both ending in kMore may tie on keys that
// differ further on.
struct Entry {
    uint64_t high;
    uint64_t low;
    const unsigned char* pRecord;
};

// The packed key of a record is every key field, folded and without its article,
// each followed by a 0 byte, with the 0 bytes at the end dropped. No field holds
// a 0 byte, so comparing packed keys byte by byte, a key that is the beginning of
// another first, orders records exactly as comparing them field by field does.
// The packed key is never built whole: an entry carries one piece of it at a time.
class SortKey {
public:
    static constexpr size_t kMaxKeys = 20;  // key fields taken; more are passed over
    static constexpr size_t kPiece = 15;
    static constexpr unsigned kMore = 16;

    // Field numbers below 1 are field 1; a field given again is dropped, as it
    // never decides between records equal in it the first time.
    SortKey(const std::vector<int>& fieldNumbers, bool fSkipArticles);

    // The entry of a record, with the first piece of its key.
    void MakeEntry(const char* pText, size_t length, Entry& entry) const { MakePiece(pText, length, 0, entry); }
    // Puts the piece number `piece` of the key of entry's record (kPiece bytes
    // each, 0 first) in the entry.
    void TakePiece(Entry& entry, size_t piece) const {
        MakePiece(record::Text(entry.pRecord), record::Length(entry.pRecord), piece, entry);
    }

    // <0, 0 or >0 as record a sorts before, with or after record b.
    int Compare(const char* pA, size_t aLength, const char* pB, size_t bLength) const;

    // Whether two entries with equal pieces may still differ further on.
    static bool GoesOn(const Entry& entry) { return (entry.low & 0xff) == kMore; }
    // Order of the pieces the entries hold.
    static int PieceOrder(const Entry& a, const Entry& b) {
        if (a.high != b.high) return a.high < b.high ? -1 : 1;
        if (a.low != b.low) return a.low < b.low ? -1 : 1;
        return 0;
    }

    // <0, 0 or >0 as the record of entry a sorts before, with or after that of
    // entry b; both entries hold their first piece.
    int Order(const Entry& a, const Entry& b) const {
        int order = PieceOrder(a, b);
        if (order || !GoesOn(a)) return order;
        return CompareRecords(a.pRecord, b.pRecord);
    }
    bool Less(const Entry& a, const Entry& b) const { return Order(a, b) < 0; }
    int CompareRecords(const unsigned char* pA, const unsigned char* pB) const {
        return Compare(record::Text(pA), record::Length(pA), record::Text(pB), record::Length(pB));
    }

    // Sorts entries holding their first pieces, stably; buffer holds
    // MergeSorter's BufferSize(n) entries.
    void Sort(Entry* pEntries, size_t n, Entry* pBuffer) const;

private:
    // The texts of a record's key fields, in key order, each [b, e) without its article.
    struct KeyTexts {
        const unsigned char* b[kMaxKeys];
        const unsigned char* e[kMaxKeys];
    };
    void FindKeys(const char* pText, size_t length, KeyTexts& keys) const;
    void MakePiece(const char* pText, size_t length, size_t piece, Entry& entry) const;
    void SortTies(Entry* pEntries, size_t n, Entry* pBuffer, size_t piece) const;
    void SortGroup(Entry* pEntries, size_t n, Entry* pBuffer, size_t piece) const;
    const unsigned char* SkipArticle(const unsigned char* pCur, const unsigned char* pEnd) const;

    std::vector<int> fields;
    std::vector<size_t> byNumber;  // positions in fields, by ascending field number
    std::vector<int> ascending;    // the field numbers in that order
    bool fTitle;
};

// Entry order as a comparison object for the sort.
struct EntryLess {
    const SortKey* pKey;
    bool operator()(const Entry& a, const Entry& b) const { return pKey->Less(a, b); }
};
