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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

size_t FindTabs(const char* record, size_t length, size_t* tabs, size_t maxTabs) {
    size_t count = 0;
    size_t i = 0;
    if (maxTabs == 0) return 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time; the last block is loaded to end with the record and
    // the bits of bytes already seen are dropped.
    if (length >= 16) {
        const __m128i tab16 = _mm_set1_epi8('\t');
        for (;;) {
            size_t base = i + 16 <= length ? i : length - 16;
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + base));
            unsigned tab = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, tab16))) & (~0u << (i - base));
            for (; tab; tab &= tab - 1) {
                tabs[count++] = base + static_cast<unsigned>(__builtin_ctz(tab));
                if (count == maxTabs) return count;
            }
            i = base + 16;
            if (i >= length) return count;
        }
    }
#endif
    for (; i < length; ++i) {
        if (record[i] == '\t') {
            tabs[count++] = i;
            if (count == maxTabs) break;
        }
    }
    return count;
}

FieldCuts::FieldCuts(int lastField) : maxTabs(lastField > 1 ? static_cast<size_t>(lastField) : 1) {}

KestoLine::KestoLine() : pText(const_cast<char*>(kNeverSet)) {}

KestoLine::KestoLine(const char* pLine) : pText(const_cast<char*>(kNeverSet)) { Set(pLine); }

KestoLine::KestoLine(const char* pLine, size_t length) : pText(const_cast<char*>(kNeverSet)) { Set(pLine, length); }

KestoLine::~KestoLine() {
    if (textCapacity) std::free(pText);
    std::free(pStart);
}

void KestoLine::Reserve(size_t textBytes, size_t fieldSlots) {
    if (textBytes > textCapacity) {
        size_t want = textBytes < 64 ? 64 : textBytes;
        char* p = static_cast<char*>(textCapacity ? std::realloc(pText, want) : std::malloc(want));
        if (!p) throw std::bad_alloc();
        pText = p;
        textCapacity = want;
    }
    if (fieldSlots > startCapacity) {
        size_t want = fieldSlots < 16 ? 16 : fieldSlots;
        if (want < startCapacity * 2) want = startCapacity * 2;
        size_t* p = static_cast<size_t*>(std::realloc(pStart, want * sizeof(size_t)));
        if (!p) throw std::bad_alloc();
        pStart = p;
        startCapacity = want;
    }
}

int KestoLine::Set(const char* pLine) { return Set(pLine, std::strlen(pLine)); }

int KestoLine::Set(const char* pLine, size_t length) {
    // TAB offsets go to pStart[1..] first and become field starts below.
    size_t record = RecordLength(pLine, length);
    Reserve(0, 16);
    size_t tabs = FindTabs(pLine, record, pStart + 1, startCapacity - 2);
    if (tabs == startCapacity - 2) {
        Reserve(0, record + 2);
        tabs = FindTabs(pLine, record, pStart + 1, startCapacity - 2);
    }

    Reserve(record + 3, 0);
    std::memcpy(pText, pLine, record);
    pText[record] = '\0';
    pText[record + 1] = '\n';
    pText[record + 2] = '\0';

    pStart[0] = 0;
    for (size_t i = 1; i <= tabs; ++i) {
        pText[pStart[i]] = '\0';
        ++pStart[i];
    }
    fields = static_cast<int>(tabs) + 1;
    pStart[fields] = record + 1;
    return fields;
}

char* KestoLine::Text(char* buffer) const {
    size_t n = TextLength();
    std::memcpy(buffer, pText, n);
    for (int i = 1; i < fields; ++i) buffer[pStart[i] - 1] = '\t';
    buffer[n] = '\0';
    return buffer;
}

std::string KestoLine::Text() const {
    std::string s(pText, TextLength());
    for (int i = 1; i < fields; ++i) s[pStart[i] - 1] = '\t';
    return s;
}

bool KestoLine::Write(TextWriter& out) const {
    if (!fields) return out.Failed();
    // The stored text is the record with NUL for TAB: write it in one piece.
    size_t n = TextLength();
    out.PutRecord(pText, n, pStart, fields);
    return out.Failed();
}

int KestoLine::Find(const char* pField) const {
    for (int i = 1; i <= fields; ++i)
        if (EqualsFolded(pText + pStart[i - 1], pField)) return i;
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
