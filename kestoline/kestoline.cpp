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

namespace {
// The high bit of every byte of x that is zero, and no other bit.
inline uint64_t ZeroBytes(uint64_t x) {
    constexpr uint64_t k7f = 0x7f7f7f7f7f7f7f7fULL;
    return ~(((x & k7f) + k7f) | x | k7f);
}
constexpr uint64_t kEvery = 0x0101010101010101ULL;
}  // namespace

size_t CutRecord(const char* piece, size_t length, size_t* tabs, size_t maxTabs, size_t& tabCount) {
    size_t count = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a mask of the TABs and one of the bytes that end the
    // record. The last block is loaded to end with the piece; bits already seen go.
    const __m128i tab16 = _mm_set1_epi8('\t'), lf16 = _mm_set1_epi8('\n'), nul16 = _mm_setzero_si128();
    if (length >= 16) {
        while (i < length) {
            size_t base = i + 16 <= length ? i : length - 16;
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece + base));
            unsigned seen = ~0u << (i - base);
            unsigned stop = seen & static_cast<unsigned>(_mm_movemask_epi8(
                                       _mm_or_si128(_mm_cmpeq_epi8(block, nul16), _mm_cmpeq_epi8(block, lf16))));
            unsigned tab = seen & static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, tab16)));
            if (stop) {
                unsigned at = static_cast<unsigned>(__builtin_ctz(stop));
                tab &= (1u << at) - 1;
                length = base + at;
            }
            for (; tab && count < maxTabs; tab &= tab - 1)
                tabs[count++] = base + static_cast<unsigned>(__builtin_ctz(tab));
            if (stop) {
                tabCount = count;
                return length;
            }
            i = base + 16;
        }
        tabCount = count;
        return length;
    }
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes at a time: the lowest flagged byte of a word is its first.
    for (; i + 8 <= length && count < maxTabs; i += 8) {
        uint64_t word;
        std::memcpy(&word, piece + i, 8);
        uint64_t stop = ZeroBytes(word) | ZeroBytes(word ^ (kEvery * '\n'));
        uint64_t tab = ZeroBytes(word ^ (kEvery * '\t'));
        if (stop) {
            unsigned at = static_cast<unsigned>(__builtin_ctzll(stop)) >> 3;
            tab &= (uint64_t{1} << (at * 8)) - 1;
            length = i + at;
        }
        for (; tab && count < maxTabs; tab &= tab - 1)
            tabs[count++] = i + (static_cast<unsigned>(__builtin_ctzll(tab)) >> 3);
        if (stop) {
            tabCount = count;
            return length;
        }
    }
#endif
    for (; i < length && count < maxTabs; ++i) {
        char c = piece[i];
        if (c == '\0' || c == '\n') {
            tabCount = count;
            return i;
        }
        if (c == '\t') tabs[count++] = i;
    }
    // Every wanted TAB is found: only the end of the record is left to find.
    tabCount = count;
    return i + RecordLength(piece + i, length - i);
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
    Reserve(0, 16);
    size_t tabs = 0;
    size_t record = CutRecord(pLine, length, pStart + 1, startCapacity - 2, tabs);
    if (tabs == startCapacity - 2) {
        Reserve(0, record + 2);
        record = CutRecord(pLine, record, pStart + 1, startCapacity - 2, tabs);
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

FieldIdentifier* FieldIdentifier::pFirst = nullptr;

FieldIdentifier::FieldIdentifier(const char* pIdentifier)
    : pNext(pFirst), pText(pIdentifier), field(pIdentifier ? ConvertNumber(pIdentifier) : 0) {
    pFirst = this;
}

FieldIdentifier::FieldIdentifier(int fieldNumber) : pNext(pFirst), pText(nullptr), field(fieldNumber) { pFirst = this; }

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

const char* FieldIdentifier::ResolveAllNames(const KestoLine* pHeaderLine) {
    for (FieldIdentifier* p = pFirst; p; p = p->pNext) {
        const char* name = p->ResolveName(pHeaderLine);
        if (name) return name;
    }
    return nullptr;
}
