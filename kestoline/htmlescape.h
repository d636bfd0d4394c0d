// The forms of HTML escaping in the scan table (ScanForm::pEscape), here so that
// a caller may also have one of them inlined.
#pragma once

#include <cstddef>
#include <cstring>

#include "tabscan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The entity of a byte to escape (&, < or >) behind pOut.
inline char* AppendEntity(char* pOut, char c) {
    switch (c) {
        case '&':
            std::memcpy(pOut, "&amp;", 5);
            return pOut + 5;
        case '<':
            std::memcpy(pOut, "&lt;", 4);
            return pOut + 4;
        default:  // '>'
            std::memcpy(pOut, "&gt;", 4);
            return pOut + 4;
    }
}

// The top bit of every byte of a LoadWord word that escaping replaces.
inline uint64_t MarkupBytes(uint64_t word) {
    return BytesEqual(word, '&') | BytesEqual(word, '<') | BytesEqual(word, '>');
}

// Eight bytes at a time: the first byte escaping replaces (a MarkupScan).
inline size_t FindMarkupWords(const char* text, size_t length) {
    for (size_t i = 0; i < length; i += 8) {
        if (const uint64_t mask = MarkupBytes(LoadWord(text + i))) {
            const size_t at = i + FirstByteAt(mask);
            return at < length ? at : length;
        }
    }
    return length;
}

// Eight bytes at a time: each block is stored whole, then the pointer moves to
// the first byte to escape in it, or past it.
inline char* EscapeWords(char* pOut, const char* text, size_t length) {
    size_t i = 0;
    for (;;) {
        const uint64_t word = LoadWord(text + i);
        uint64_t mask = MarkupBytes(word);
        const size_t left = length - i;
        if (left < 8) mask &= FirstBytes(left);
        std::memcpy(pOut, text + i, 8);
        if (mask == 0) {
            if (left <= 8) return pOut + left;
            pOut += 8;
            i += 8;
            continue;
        }
        // Up to the first byte to escape, then its entity.
        const size_t at = FirstByteAt(mask);
        pOut = AppendEntity(pOut + at, text[i + at]);
        i += at + 1;
        if (i == length) return pOut;
    }
}

#if defined(__SSE2__)
// A bit for every byte of the 16 that escaping replaces.
inline unsigned MarkupMaskSse2(__m128i block) {
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('&')), _mm_cmpeq_epi8(block, _mm_set1_epi8('<'))),
                     _mm_cmpeq_epi8(block, _mm_set1_epi8('>')));
    return static_cast<unsigned>(_mm_movemask_epi8(special));
}

// Sixteen bytes at a time, as FindMarkupWords.
inline size_t FindMarkupSse2(const char* text, size_t length) {
    for (size_t i = 0; i < length; i += 16) {
        if (const unsigned mask = MarkupMaskSse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)))) {
            const size_t at = i + static_cast<unsigned>(__builtin_ctz(mask));
            return at < length ? at : length;
        }
    }
    return length;
}

// Sixteen bytes at a time, as EscapeWords.
inline char* EscapeSse2(char* pOut, const char* text, size_t length) {
    size_t i = 0;
    for (;;) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        unsigned mask = MarkupMaskSse2(block);
        const size_t left = length - i;
        // Fewer than 16 bytes left: the shift stays below 32.
        if (left < 16) mask &= (1u << left) - 1;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut), block);
        if (mask == 0) {
            if (left <= 16) return pOut + left;
            pOut += 16;
            i += 16;
            continue;
        }
        const unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
        pOut = AppendEntity(pOut + at, text[i + at]);
        i += at + 1;
        if (i == length) return pOut;
    }
}
#endif
