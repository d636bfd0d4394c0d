#include "kestoline.h"

#include <cassert>
#include <climits>
#include <cstdlib>
#include <new>

namespace {
const char kNeverSet[] = "\n";
}

bool EqualsFolded(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && FoldCase(*x) == FoldCase(*y)) {
        ++x;
        ++y;
    }
    return *x == 0 && *y == 0;
}

int CompareFolded(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && FoldCase(*x) == FoldCase(*y)) {
        ++x;
        ++y;
    }
    return static_cast<int>(FoldCase(*x)) - static_cast<int>(FoldCase(*y));
}

int ConvertNumber(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The magnitude stops growing once it is past every int, so it cannot overflow.
    const int64_t kPastInt = int64_t{INT_MAX} + 2;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < kPastInt) value = value * 10 + (*p - '0');
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

FieldCuts::FieldCuts(int lastField)
    : maxTabs(lastField > 1 ? static_cast<size_t>(lastField) : 1), bounds{SIZE_MAX, 0} {}

void FieldCuts::Cut(const char* record, size_t length) {
    text = record;
    recordLength = length;
    // A record holds no more TABs than characters. The table grows while the
    // search fills it, going on behind the last TAB found.
    const size_t most = length < maxTabs ? length : maxTabs;
    size_t room = bounds.size() - 2;
    size_t count = FindTabs(record, length, bounds.data() + 1, room < most ? room : most);
    while (count == room && count < most) {
        const size_t from = count ? bounds[count] + 1 : 0;
        room = room < 8 ? 16 : 2 * room;
        if (room > most) room = most;
        bounds.resize(room + 2);
        const size_t more = FindTabs(record + from, length - from, bounds.data() + 1 + count, room - count);
        for (size_t k = count + 1; k <= count + more; ++k) bounds[k] += from;
        count += more;
    }
    Close(count);
}

KestoLine::KestoLine() : pText(const_cast<char*>(kNeverSet)) {}

KestoLine::KestoLine(const char* pLine) : pText(const_cast<char*>(kNeverSet)) { Set(pLine); }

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
    if (need > textCapacity) {
        const size_t want = need < 128 ? 128 : need;
        char* p = static_cast<char*>(std::calloc(want, 1));
        if (!p) throw std::bad_alloc();
        if (textCapacity) std::free(pText);
        pText = p;
        textCapacity = want;
    }
    std::memcpy(pText, pLine, record);
    pText[record] = '\0';
    pText[record + 1] = '\n';
    pText[record + 2] = '\0';

    cuts.Cut(pText, record);
    fields = cuts.Found();
    const size_t* tabs = cuts.Tabs();
    for (int i = 0; i + 1 < fields; ++i) pText[tabs[i]] = '\0';
    return fields;
}

char* KestoLine::Text(char* buffer) const {
    const size_t n = TextLength();
    std::memcpy(buffer, cuts.Text(), n);
    const size_t* tabs = cuts.Tabs();
    for (int i = 0; i + 1 < fields; ++i) buffer[tabs[i]] = '\t';
    buffer[n] = '\0';
    return buffer;
}

std::string KestoLine::Text() const {
    std::string s(TextLength(), '\0');
    Text(&s[0]);
    return s;
}

bool KestoLine::Write(TextWriter& out) const {
    if (!fields) return out.Failed();
    // The stored text is the record with NUL for TAB: write it in one piece.
    out.PutRecord(cuts.Text(), cuts.Length(), cuts.Tabs(), static_cast<size_t>(fields - 1));
    return out.Failed();
}

int KestoLine::Find(const char* pField) const {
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
    if (field != 0 || pText == nullptr) return nullptr;
    field = pHeaderLine->Find(pText);
    return field == 0 ? pText : nullptr;
}

const char* FieldList::ResolveAllNames(const KestoLine* pHeaderLine) {
    for (auto it = identifiers.rbegin(); it != identifiers.rend(); ++it)
        if (const char* name = it->ResolveName(pHeaderLine)) return name;
    return nullptr;
}
