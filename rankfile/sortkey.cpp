#include "sortkey.h"

#include <algorithm>
#include <cstring>

#include "kestoline.h"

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

unsigned SortKey::MakeEntry(const char* text, size_t length, Entry& entry) const {
    unsigned char prefix[record::kLongKey] = {};
    size_t used = 0;   // packed key bytes so far, up to kLongKey
    size_t zeros = 0;  // field ends not yet counted: only a later non-empty field needs them
    FieldWalker walker(text, length);
    for (int field : fields) {
        const unsigned char* b;
        const unsigned char* e;
        if (walker.Find(field, b, e)) {
            b = SkipArticle(b, e);
            if (b < e) {
                used += zeros;
                zeros = 0;
                for (; b < e && used < record::kLongKey; ++b) prefix[used++] = FoldCase(*b);
                if (used >= record::kLongKey) break;
            }
        }
        ++zeros;
    }
    entry.high = BigEndian(prefix);
    entry.low = BigEndian(prefix + 8);
    return static_cast<unsigned>(std::min<size_t>(used, record::kLongKey));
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

int SortKey::CompareTie(const unsigned char* a, const unsigned char* b) const {
    unsigned la = record::KeyLength(a), lb = record::KeyLength(b);
    // equal prefixes and a key that fits in them: that key is the beginning of the other
    if (la < record::kLongKey || lb < record::kLongKey) return la == lb ? 0 : la < lb ? -1 : 1;
    return Compare(record::Text(a), record::Length(a), record::Text(b), record::Length(b));
}
