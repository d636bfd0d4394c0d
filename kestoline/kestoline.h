// Record line and field references: the record library every filter links.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tabscan.h"
#include "textstream.h"

// Case folding: only a-z fold onto A-Z; every other byte equals only itself.
inline unsigned char FoldCase(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// FoldCase on the eight bytes of a word at once.
inline uint64_t FoldWord(uint64_t x) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    // The high bit of each byte from a to z, computed without carries between bytes.
    const uint64_t low7 = x & ~kHigh;
    const uint64_t atLeastA = low7 + (0x80 - 'a') * kOnes;
    const uint64_t aboveZ = low7 + (0x80 - 'z' - 1) * kOnes;
    const uint64_t lower = atLeastA & ~aboveZ & ~x & kHigh;
    return x ^ (lower >> 2);
}

// True when the two NUL-terminated texts are equal ignoring the case of a-z.
bool EqualsFolded(const char* pA, const char* pB);

// True when the first length bytes of a and b are equal ignoring the case of a-z:
// a byte at a time, for texts that mostly differ early.
inline bool EqualsFolded(const char* pA, const char* pB, size_t length) {
    const unsigned char* pX = reinterpret_cast<const unsigned char*>(pA);
    const unsigned char* pY = reinterpret_cast<const unsigned char*>(pB);
    for (size_t i = 0; i < length; ++i)
        if (pX[i] != pY[i] && FoldCase(pX[i]) != FoldCase(pY[i])) return false;
    return true;
}

// True when length bytes of pText, folded, are those of pFolded (folded already):
// eight bytes at a time, for texts that mostly are equal (a key found by its hash).
inline bool EqualsFoldedKey(const char* pText, const char* pFolded, size_t length) {
    for (size_t i = 0; i < length; i += 8) {
        const size_t take = length - i < 8 ? length - i : 8;
        if (FoldWord(LoadBytes(pText + i, take)) != LoadBytes(pFolded + i, take)) return false;
    }
    return true;
}

// <0, 0 or >0 as text a sorts before, with or after text b ignoring the case of
// a-z: bytes as unsigned values, a text that is the beginning of the other first.
inline int CompareFolded(const char* pA, size_t aLength, const char* pB, size_t bLength) {
    const size_t n = aLength < bLength ? aLength : bLength;
    for (size_t i = 0; i < n; i += 8) {
        const size_t take = n - i < 8 ? n - i : 8;
        if (FoldWord(LoadBytes(pA + i, take)) == FoldWord(LoadBytes(pB + i, take))) continue;
        // The first byte that differs decides.
        for (size_t k = i;; ++k) {
            const unsigned char x = FoldCase(static_cast<unsigned char>(pA[k]));
            const unsigned char y = FoldCase(static_cast<unsigned char>(pB[k]));
            if (x != y) return x < y ? -1 : 1;
        }
    }
    return aLength == bLength ? 0 : aLength < bLength ? -1 : 1;
}

// True when the two texts are equal ignoring the case of a-z.
inline bool EqualsFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && EqualsFolded(a.data(), b.data(), a.size());
}

// One wildcard pattern character against one text character: ? matches any
// character, every other one itself ignoring the case of a-z.
inline bool CharMatches(unsigned char patternChar, unsigned char textChar) {
    return patternChar == '?' || FoldCase(patternChar) == FoldCase(textChar);
}

// atol: white space, an optional sign, decimal digits up to the first other
// character; no digits gives 0. A value beyond the range of int gives INT_MAX
// or INT_MIN.
int ConvertNumber(const char* text);

// Where ReadDigits stops counting: a value past every int and its negative.
constexpr int64_t kPastInt = int64_t{INT_MAX} + 2;
// Reads the decimal digits at pCur, as far as they go, and moves pCur past them:
// their value, at most kPastInt; no digits give 0. The digits of ConvertNumber,
// for a number inside a longer text.
int64_t ReadDigits(const char*& pCur);

// Storage that starts a 4 KB page. The searches store TAB offsets 64 bytes at a
// time, and a store that reaches into another page costs many times one that
// does not: in such storage none does until it holds hundreds of offsets.
template <class T>
struct PageAllocator {
    using value_type = T;
    static constexpr std::align_val_t kPage{4096};
    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kPage)); }
    void deallocate(T* p, size_t) { ::operator delete(p, kPage); }
    template <class U>
    bool operator==(const PageAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const PageAllocator<U>&) const {
        return false;
    }
};

// The first fields of a record found in place, without copying: the record text
// and where each of fields 1..lastField lies. The text stays valid as long as
// the record it was cut from. Every record and title line is cut by this class:
// KestoLine keeps one for the copy it owns.
class alignas(kCacheLine) FieldCuts {
public:
    // Every field of a record.
    static constexpr int kAllFields = INT_MAX;

    // lastField: the highest field number the caller asks about (at least 1).
    explicit FieldCuts(int lastField = kAllFields);

    // Cuts record, a text without NUL or LF.
    void Cut(const char* pRecord, size_t length);

    // Cuts the next record of reader (pieces of at most maxChars); false at end of input.
    bool Read(TextReader& reader, size_t maxChars) {
        // A piece holds no more TABs than characters.
        const size_t most = maxChars < maxTabs ? maxChars : maxTabs;
        if (bounds.size() < most + 2) bounds.resize(most + 2);
        size_t tabCount;
        if (!reader.NextRecord(text, recordLength, bounds.data() + 1, most, tabCount, maxChars)) return false;
        Close(tabCount);
        return true;
    }

    // Where some fields of a record lie, without a table of its own: for each of
    // count field numbers in ascending order (each at least 1; one may repeat),
    // found(k, start, end) with the offsets Start and End would give for
    // pNumbers[k]. The search stops behind the last field asked for, and reads
    // nothing past the record.
    template <class Found>
    static void Locate(const char* pRecord, size_t length, const int* pNumbers, size_t count, Found found) {
        // Field by field: a key's end is most often near its start.
        const char* const pEnd = pRecord + length;
        const char* pCur = pRecord;  // the start of field; at pEnd every field from here on is empty
        int field = 1;
        for (size_t k = 0; k < count; ++k) {
            for (; field < pNumbers[k] && pCur < pEnd; ++field) {
                pCur = NextTab(pCur, pEnd);
                if (pCur < pEnd) ++pCur;
            }
            const char* pFieldEnd = NextTab(pCur, pEnd);
            found(k, static_cast<size_t>(pCur - pRecord), static_cast<size_t>(pFieldEnd - pRecord));
            if (k + 1 < count && pNumbers[k + 1] == field) continue;  // the same field again
            pCur = pFieldEnd < pEnd ? pFieldEnd + 1 : pEnd;
            ++field;
        }
    }

    const char* Text() const { return text; }
    size_t Length() const { return recordLength; }
    // Fields found, at most lastField.
    int Found() const { return found; }
    // True when the record has field number field (1 to Found()): it can be
    // rewritten in place.
    bool Has(int field) const { return field >= 1 && field <= found; }
    // The offsets of the Found() - 1 TABs between the fields found.
    const size_t* Tabs() const { return bounds.data() + 1; }
    // Field k (1 to Found()) runs from Bounds()[k - 1] + 1 to Bounds()[k].
    const size_t* Bounds() const { return bounds.data(); }

    // Offsets of a field's first byte and of the byte behind it; numbers below 1
    // give field 1, numbers beyond Found() an empty field at the end of the record.
    size_t Start(int field) const {
        if (field < 1) field = 1;
        if (field > found) return recordLength;
        return bounds[static_cast<size_t>(field) - 1] + 1;
    }
    size_t End(int field) const {
        if (field < 1) field = 1;
        if (field > found) return recordLength;
        return bounds[static_cast<size_t>(field)];
    }
    const char* Field(int field) const { return text + Start(field); }
    size_t FieldLength(int field) const { return End(field) - Start(field); }

private:
    // Sets the fields found from the TABs found, bounds[1..tabCount].
    void Close(size_t tabCount) {
        bounds[0] = SIZE_MAX;  // field 1 starts at bounds[0] + 1
        if (tabCount < maxTabs) bounds[tabCount + 1] = recordLength;
        found = static_cast<int>(tabCount < maxTabs ? tabCount + 1 : maxTabs);
    }

    size_t maxTabs;
    // Field k runs from bounds[k - 1] + 1 to bounds[k]: SIZE_MAX, the TABs, and
    // the record's end when the last field found is its last.
    std::vector<size_t, PageAllocator<size_t>> bounds;
    const char* text = "";
    size_t recordLength = 0;
    int found = 1;
};

// Writes a record with some of its fields replaced, and a line end: the text
// before each replaced field and behind the last one goes out as it stands.
//     RecordRewriter rewrite(out, cuts);
//     if (rewrite.Replace(k)) out.Put(...new text of field k...);
//     rewrite.Finish();
// Fields are replaced in ascending order; a field the record lacks (a number
// below 1 or beyond Found()) is not replaced, and the record stays as it is there.
class RecordRewriter {
public:
    RecordRewriter(TextWriter& writer, const FieldCuts& recordCuts) : out(writer), cuts(recordCuts) {}

    // Writes the text up to field and returns true when the record has the field:
    // the caller then writes the field's new text. False, writing nothing, when it
    // lacks it.
    bool Replace(int field) {
        if (!cuts.Has(field)) return false;
        const size_t start = cuts.Start(field), end = cuts.End(field);
        out.PutPlain(cuts.Text() + plain, start - plain);
        plain = end;
        return true;
    }
    // Writes the rest of the record and the line end.
    void Finish() {
        out.PutPlain(cuts.Text() + plain, cuts.Length() - plain);
        out.NewLine();
    }

    // Writes the record with field replaced by the length bytes of pNew, and a
    // line end, as Replace and Finish would, but in one piece: the record and
    // pNew are copied in blocks of 16 bytes, so up to 15 bytes behind each may be
    // read (as a reader's records allow). What is longer than the writer's whole
    // buffer (a record cut from more than a piece) goes through Replace and Finish.
    static void WriteReplaced(TextWriter& out, const FieldCuts& cuts, int field, const char* pNew, size_t length) {
        const char* pText = cuts.Text();
        const size_t recordLength = cuts.Length();
        if (char* const pRoom = out.RoomFor(recordLength + length, 1)) {
            char* pOut = pRoom;
            if (cuts.Has(field)) {
                const size_t start = cuts.Start(field), end = cuts.End(field);
                pOut = CopyInBlocks(pOut, pText, start);
                pOut = CopyInBlocks(pOut, pNew, length);
                pOut = CopyInBlocks(pOut, pText + end, recordLength - end);
            } else {
                pOut = CopyInBlocks(pOut, pText, recordLength);
            }
            pOut = out.LineEnd(pOut);
            out.Commit(static_cast<size_t>(pOut - pRoom));
            return;
        }
        RecordRewriter rewrite(out, cuts);
        if (rewrite.Replace(field)) out.PutPlain(pNew, length);
        rewrite.Finish();
    }

private:
    TextWriter& out;
    const FieldCuts& cuts;
    size_t plain = 0;  // the start of what goes out unchanged
};

// One record split into its TAB-separated fields, held in storage of its own.
class KestoLine {
public:
    KestoLine();
    KestoLine(const char* pLine, size_t length);
    ~KestoLine();
    KestoLine(const KestoLine&) = delete;
    KestoLine& operator=(const KestoLine&) = delete;

    // Replaces the content with the record in pLine (cut at the first LF).
    int Set(const char* pLine);
    // As Set, for a piece of known length; the record ends at the first NUL or LF.
    int Set(const char* pLine, size_t length);

    int Fields() const { return fields; }

    // Field text; numbers below 1 give field 1, numbers beyond the last an empty text.
    const char* Field(int field) const { return cuts.Field(field); }
    // Length of the text that Field(field) returns.
    size_t FieldLength(int field) const { return cuts.FieldLength(field); }
    // The fields as cut, over the stored text (where each TAB stands as NUL), of
    // which kReadSlack bytes past the end may be read.
    const FieldCuts& Cuts() const { return cuts; }

    // Writes the record and LF; a never-set line writes nothing. True if a write failed.
    bool Write(TextWriter& out) const;

    // Number of the first field equal to pField ignoring case, or 0.
    int Find(const char* pField) const;

private:
    char* pText;     // fields, each NUL-ended, then LF NUL
    int fields = 0;  // 0: never set
    size_t textCapacity = 0;
    FieldCuts cuts;  // over pText; a never-set line's over the empty text
};

// A field given by number or by title-line name: a plain value, free to copy.
class FieldIdentifier {
public:
    FieldIdentifier(const char* pIdentifier = nullptr);
    FieldIdentifier(int fieldNumber);

    int operator=(const char* pIdentifier);
    int operator=(int fieldNumber);
    operator int() const { return field; }

    // The text the identifier was given, or null for a number.
    const char* Text() const { return pText; }

    // Looks a name up in pHeaderLine; null, or the name when it is not there. A
    // number, a name resolved before and an identifier without text stay as they are.
    const char* ResolveName(const KestoLine* pHeaderLine);

private:
    const char* pText;
    int field;
};

// The field identifiers of one run, which resolves their names together. The list
// owns them: what Add returns stays in place as long as the list.
class FieldList {
public:
    FieldList() = default;
    FieldList(const FieldList&) = delete;
    FieldList& operator=(const FieldList&) = delete;

    FieldIdentifier& Add(const char* pIdentifier = nullptr) { return identifiers.emplace_back(pIdentifier); }
    FieldIdentifier& Add(int fieldNumber) { return identifiers.emplace_back(fieldNumber); }

    // Resolves the identifiers newest first and stops at the first name not
    // found, which it returns (null when there is none): of identifiers added in
    // command-line order, the right-most name that does not exist.
    const char* ResolveAllNames(const KestoLine* pHeaderLine);
    // As ResolveAllNames, oldest first: of identifiers added in command-line
    // order, the left-most name that does not exist (those after it stay as they are).
    const char* ResolveNamesInOrder(const KestoLine* pHeaderLine);

private:
    std::deque<FieldIdentifier> identifiers;
};
