// Record line and field references: the record library every filter links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "textstream.h"

// Case folding: only a-z fold onto A-Z; every other byte equals only itself.
inline unsigned char FoldCase(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// True when the two NUL-terminated texts are equal ignoring the case of a-z.
bool EqualsFolded(const char* a, const char* b);

// True when the first length bytes of a and b are equal ignoring the case of a-z.
inline bool EqualsFolded(const char* a, const char* b, size_t length) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (size_t i = 0; i < length; ++i)
        if (x[i] != y[i] && FoldCase(x[i]) != FoldCase(y[i])) return false;
    return true;
}

// One wildcard pattern character against one text character: ? matches any
// character, every other one itself ignoring the case of a-z.
inline bool CharMatches(unsigned char patternChar, unsigned char textChar) {
    return patternChar == '?' || FoldCase(patternChar) == FoldCase(textChar);
}

// Compares two NUL-terminated texts by folded unsigned bytes (<0, 0, >0).
int CompareFolded(const char* a, const char* b);

// atol: white space, an optional sign, decimal digits up to the first other
// character; no digits gives 0. A value beyond the range of int gives INT_MAX
// or INT_MIN.
int ConvertNumber(const char* text);

// Finds the TABs of a record (a text without NUL or LF): the offsets of the
// first ones, at most maxTabs, go to tabs. Returns how many were found.
size_t FindTabs(const char* record, size_t length, size_t* tabs, size_t maxTabs);

// The first fields of a record found in place, without copying: the record text
// and where each of fields 1..lastField lies. The text stays valid as long as
// the record it was cut from.
class FieldCuts {
public:
    // lastField: the highest field number the caller asks about (at least 1).
    explicit FieldCuts(int lastField);

    // record: a text without NUL or LF, as Tool::ReadRecord gives it.
    void Cut(const char* record, size_t length) {
        size_t most = length < maxTabs ? length : maxTabs;
        if (tabs.size() < most) tabs.resize(most);
        text = record;
        recordLength = length;
        tabCount = FindTabs(record, length, tabs.data(), most);
    }

    // Cuts the next record of reader (pieces of at most maxChars); false at end of input.
    bool Read(TextReader& reader, size_t maxChars) {
        // A piece holds no more TABs than characters.
        size_t most = maxChars < maxTabs ? maxChars : maxTabs;
        if (tabs.size() < most) tabs.resize(most);
        return reader.NextRecord(text, recordLength, tabs.data(), most, tabCount, maxChars);
    }

    const char* Text() const { return text; }
    size_t Length() const { return recordLength; }
    // Fields found, at most lastField.
    int Found() const { return static_cast<int>(tabCount < maxTabs ? tabCount + 1 : maxTabs); }

    // Offsets of a field's first byte and of the byte behind it; numbers below 1
    // give field 1, numbers beyond Found() an empty field at the end of the record.
    size_t Start(int field) const {
        if (field < 1) field = 1;
        if (field > Found()) return recordLength;
        return field == 1 ? 0 : tabs[static_cast<size_t>(field) - 2] + 1;
    }
    size_t End(int field) const {
        if (field < 1) field = 1;
        if (field > Found()) return recordLength;
        return static_cast<size_t>(field) - 1 < tabCount ? tabs[static_cast<size_t>(field) - 1] : recordLength;
    }
    const char* Field(int field) const { return text + Start(field); }
    size_t FieldLength(int field) const { return End(field) - Start(field); }

private:
    size_t maxTabs;
    std::vector<size_t> tabs;
    const char* text = "";
    size_t recordLength = 0;
    size_t tabCount = 0;
};

// One record split in place into its TAB-separated fields.
class KestoLine {
public:
    KestoLine* pNext = nullptr;

    KestoLine();
    explicit KestoLine(const char* pLine);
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
    const char* Field(int field) const {
        if (field < 1) field = 1;
        if (field > fields) return "";
        return pText + pStart[field - 1];
    }
    // Length of the text that Field(field) returns.
    size_t FieldLength(int field) const {
        if (field < 1) field = 1;
        if (field > fields) return 0;
        return pStart[field] - pStart[field - 1] - 1;
    }

    // The record, fields joined by TAB, without line end.
    char* Text(char* buffer) const;
    std::string Text() const;
    // Length of Text().
    size_t TextLength() const { return fields ? pStart[fields] - 1 : 0; }

    // Writes the record and LF; a never-set line writes nothing. True if a write failed.
    bool Write(TextWriter& out) const;

    // Number of the first field equal to pField ignoring case, or 0.
    int Find(const char* pField) const;

private:
    void Reserve(size_t textBytes, size_t fieldSlots);

    char* pText;               // fields, each NUL-ended, then LF NUL
    int fields = 0;            // 0: never set
    size_t* pStart = nullptr;  // pStart[i]: offset of field i+1; pStart[fields]: end + 1
    size_t textCapacity = 0;
    size_t startCapacity = 0;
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

private:
    std::deque<FieldIdentifier> identifiers;
};
