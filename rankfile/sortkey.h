// The order of the records: key fields compared one after another, a-z folded
// onto A-Z, bytes as unsigned values, a text that ends first sorting first, and
// with article skipping a leading "The ", "An " or "A " left out of every key field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A held record: its text length (2 bytes), the length of its packed key up to
// kLongKey (1 byte), then its text. Records are at most 10001 bytes long.
namespace record {
constexpr size_t kHeader = 3;
constexpr unsigned kLongKey = 17;  // any key longer than the 16 bytes of a prefix
inline size_t Length(const unsigned char* pRecord) { return pRecord[0] | (size_t(pRecord[1]) << 8); }
inline unsigned KeyLength(const unsigned char* pRecord) { return pRecord[2]; }
inline const char* Text(const unsigned char* pRecord) { return reinterpret_cast<const char*>(pRecord + kHeader); }
inline size_t Size(const unsigned char* pRecord) { return kHeader + Length(pRecord); }
inline void WriteHeader(unsigned char* pRecord, size_t length, unsigned keyLength) {
    pRecord[0] = static_cast<unsigned char>(length);
    pRecord[1] = static_cast<unsigned char>(length >> 8);
    pRecord[2] = static_cast<unsigned char>(keyLength);
}
}  // namespace record

// A record in the sort: the first 16 bytes of its packed key as two big-endian
// numbers, so that most comparisons never touch the record itself.
struct Entry {
    uint64_t high;
    uint64_t low;
    const unsigned char* pRecord;
};

// The packed key of a record is every key field, folded and without its article,
// each followed by a 0 byte, with the 0 bytes at the end dropped. No field holds
// a 0 byte, so comparing packed keys byte by byte, a key that is the beginning of
// another first, orders records exactly as comparing them field by field does.
// The packed key is never built whole: entries carry its first 16 bytes, and
// records whose first 16 bytes tie are compared field by field.
class SortKey {
public:
    // Field numbers below 1 are field 1; a field given again is dropped, as it
    // never decides between records equal in it the first time.
    SortKey(const std::vector<int>& fieldNumbers, bool fSkipArticles);

    // The entry of a record: its key prefix; returns the packed key length, up to kLongKey.
    unsigned MakeEntry(const char* text, size_t length, Entry& entry) const;

    // <0, 0 or >0 as record a sorts before, with or after record b.
    int Compare(const char* a, size_t aLength, const char* b, size_t bLength) const;

    bool Less(const Entry& a, const Entry& b) const {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return CompareTie(a.pRecord, b.pRecord) < 0;
    }
    // <0, 0 or >0 as entry a sorts before, with or after entry b.
    int Order(const Entry& a, const Entry& b) const {
        if (a.high != b.high) return a.high < b.high ? -1 : 1;
        if (a.low != b.low) return a.low < b.low ? -1 : 1;
        return CompareTie(a.pRecord, b.pRecord);
    }

private:
    int CompareTie(const unsigned char* a, const unsigned char* b) const;
    const unsigned char* SkipArticle(const unsigned char* p, const unsigned char* end) const;

    std::vector<int> fields;
    bool fTitle;
};

// Entry order as a comparison object for the sort.
struct EntryLess {
    const SortKey* pKey;
    bool operator()(const Entry& a, const Entry& b) const { return pKey->Less(a, b); }
};
