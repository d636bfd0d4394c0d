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

// Eight bytes at a time: each block is stored whole, then the pointer moves to
// the first byte to escape in it, or past it.
inline char* EscapeWords(char* pOut, const char* text, size_t length) {
    size_t i = 0;
    for (;;) {
        const uint64_t word = LoadWord(text + i);
        uint64_t mask = BytesEqual(word, '&') | BytesEqual(word, '<') | BytesEqual(word, '>');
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
// Sixteen bytes at a time, as EscapeWords.
inline char* EscapeSse2(char* pOut, const char* text, size_t length) {
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    size_t i = 0;
    for (;;) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, amp), _mm_cmpeq_epi8(block, lt)),
                                             _mm_cmpeq_epi8(block, gt));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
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
