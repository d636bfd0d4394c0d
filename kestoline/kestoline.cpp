/*
 * Helpers for TAB-separated records: comparing names with case folded, reading numbers that
 * saturate instead of overflowing, cutting a record at its TABs into a table that grows, and
 * holding a copy of a line whose fields read as C strings. KestoLine::Set copies a record, cuts it
 * with FieldCuts and puts NUL over each separating TAB. Find matches a header field by name, and
 * FieldIdentifier::ResolveName uses it. Text that reads as a number names a field by that number;
 * other text converts to 0 and stays unresolved until a header line is given.
 */
#include "kestoline.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <new>

namespace {
// The text a line has before any Set. textCapacity stays 0 for it, so the destructor never frees
// it.
const char kNeverSet[] = "\n";
}

bool EqualsFolded(const char* pA, const char* pB) {
    const unsigned char* pX = reinterpret_cast<const unsigned char*>(pA);
    const unsigned char* pY = reinterpret_cast<const unsigned char*>(pB);
    // Stops at pA's end or at the first folded mismatch. A shorter pB mismatches on its NUL, so
    // the result is true only when both strings end together.
    while (*pX && FoldCase(*pX) == FoldCase(*pY)) {
        ++pX;
        ++pY;
    }
    return *pX == 0 && *pY == 0;
}

int64_t ReadDigits(const char*& pCur) {
    // The value stops growing once it is past every int, so it cannot overflow.
    int64_t value = 0;
    // Every digit is consumed, even after the value is pinned at kPastInt.
    for (; *pCur >= '0' && *pCur <= '9'; ++pCur)
        if (value < kPastInt) value = std::min(value * 10 + (*pCur - '0'), kPastInt);
    return value;
}

// Reads leading whitespace, one sign, then digits. Anything after them is ignored, and text
// without digits gives 0. "  -12x" gives -12; "-99999999999" is clamped to INT_MIN.
int ConvertNumber(const char* text) {
    const char* pCur = text;
    while (*pCur == ' ' || *pCur == '\t' || *pCur == '\n' || *pCur == '\v' || *pCur == '\f' || *pCur == '\r') ++pCur;
    bool fNegative = false;
    if (*pCur == '+' || *pCur == '-') fNegative = *pCur++ == '-';
    int64_t value = ReadDigits(pCur);
    if (fNegative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

FieldCuts::FieldCuts(int lastField)
    : maxTabs(lastField > 1 ? static_cast<size_t>(lastField) : 1), bounds{SIZE_MAX, 0} {}

void FieldCuts::Cut(const char* pRecord, size_t length) {
    text = pRecord;
    recordLength = length;
    // A record holds no more TABs than characters. The table grows while the
    // search fills it, going on behind the last TAB found.
    const size_t most = length < maxTabs ? length : maxTabs;
    // The table keeps two outer slots, so room starts at 0 and the first search finds nothing. The
    // loop grows the table while it is full and more TABs are possible: with most 40, room goes 0,
    // 16, 32, then 40. Each search starts after the last TAB found, and its offsets are shifted by
    // from.
    size_t room = bounds.size() - 2;
    size_t count = FindTabs(pRecord, length, bounds.data() + 1, room < most ? room : most);
    while (count == room && count < most) {
        const size_t from = count ? bounds[count] + 1 : 0;
        room = room < 8 ? 16 : 2 * room;
        if (room > most) room = most;
        bounds.resize(room + 2);
        const size_t more = FindTabs(pRecord + from, length - from, bounds.data() + 1 + count, room - count);
        for (size_t k = count + 1; k <= count + more; ++k) bounds[k] += from;
        count += more;
    }
    Close(count);
}

KestoLine::KestoLine() : pText(const_cast<char*>(kNeverSet)) {}

KestoLine::KestoLine(const char* pLine, size_t length) : pText(const_cast<char*>(kNeverSet)) { Set(pLine, length); }

KestoLine::~KestoLine() {
    if (textCapacity) std::free(pText);
}

int KestoLine::Set(const char* pLine) { return Set(pLine, std::strlen(pLine)); }

int KestoLine::Set(const char* pLine, size_t length) {
    const size_t record = RecordLength(pLine, length);
    // The text, its end sentinel, and bytes behind it that the users of Cuts()
    // may read (zeroed, so that none reads what was never written).
    const size_t need = record + kReadSlack;
    // The buffer only grows. The old block is freed only after the new zeroed one is allocated, so
    // a failed allocation throws and the previous text stays in place.
    if (need > textCapacity) {
        const size_t want = need < 128 ? 128 : need;
        char* pCur = static_cast<char*>(std::calloc(want, 1));
        if (!pCur) throw std::bad_alloc();
        if (textCapacity) std::free(pText);
        pText = pCur;
        textCapacity = want;
    }
    std::memcpy(pText, pLine, record);
    pText[record] = '\0';
    pText[record + 1] = '\n';
    pText[record + 2] = '\0';

    cuts.Cut(pText, record);
    fields = cuts.Found();
    const size_t* pTabs = cuts.Tabs();
    // The separating TABs become NUL, so each Field(i) ends where its field does.
    for (int i = 0; i + 1 < fields; ++i) pText[pTabs[i]] = '\0';
    return fields;
}

bool KestoLine::Write(TextWriter& out) const {
    // Returns true when the writer has failed, not on success. A line with no fields writes
    // nothing.
    if (!fields) return out.Failed();
    // The stored text is the record with NUL for TAB: write it in one piece.
    out.PutRecord(cuts.Text(), cuts.Length(), cuts.Tabs(), static_cast<size_t>(fields - 1));
    return out.Failed();
}

int KestoLine::Find(const char* pField) const {
    // Fields are numbered from 1. The result is 0 when no field matches, case ignored.
    for (int i = 1; i <= fields; ++i)
        if (EqualsFolded(Field(i), pField)) return i;
    return 0;
}

FieldIdentifier::FieldIdentifier(const char* pIdentifier)
    : pText(pIdentifier), field(pIdentifier ? ConvertNumber(pIdentifier) : 0) {}

FieldIdentifier::FieldIdentifier(int fieldNumber) : pText(nullptr), field(fieldNumber) {}

int FieldIdentifier::operator=(const char* pIdentifier) {
    assert(pIdentifier != nullptr);
    pText = pIdentifier;
    field = pIdentifier ? ConvertNumber(pIdentifier) : 0;
    return field;
}

int FieldIdentifier::operator=(int fieldNumber) {
    pText = nullptr;
    field = fieldNumber;
    return field;
}

const char* FieldIdentifier::ResolveName(const KestoLine* pHeaderLine) {
    // Only a name (field 0 with text) is looked up. It returns the name when the header lacks it
    // and nullptr otherwise, with field set to the match.
    if (field != 0 || pText == nullptr) return nullptr;
    field = pHeaderLine->Find(pText);
    return field == 0 ? pText : nullptr;
}

const char* FieldList::ResolveNamesInOrder(const KestoLine* pHeaderLine) {
    for (FieldIdentifier& identifier : identifiers)
        if (const char* pName = identifier.ResolveName(pHeaderLine)) return pName;
    return nullptr;
}

const char* FieldList::ResolveAllNames(const KestoLine* pHeaderLine) {
    // Works the same way but from the last identifier back, so the missing name reported is the
    // last one.
    for (auto it = identifiers.rbegin(); it != identifiers.rend(); ++it)
        if (const char* pName = it->ResolveName(pHeaderLine)) return pName;
    return nullptr;
}
