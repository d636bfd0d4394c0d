#include "tabscan.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "htmlescape.h"

namespace {

// memchr: the C library's own search is the fastest a processor has.
size_t LineEndMemchr(const char* pBase, size_t i, size_t limit) {
    if (i >= limit) return limit;
    const void* pLf = std::memchr(pBase + i, '\n', limit - i);
    return pLf ? static_cast<size_t>(static_cast<const char*>(pLf) - pBase) : limit;
}

size_t ScanWords(const char* pBase, size_t i, size_t limit, size_t* pTabs, size_t maxTabs, size_t& count, size_t& lf) {
    for (; i < limit && count < maxTabs; i += 8) {
        const uint64_t word = LoadWord(pBase + i);
        uint64_t lfs = BytesEqual(word, '\n');
        uint64_t tab = BytesEqual(word, '\t');
        if (limit - i < 8) {
            lfs &= FirstBytes(limit - i);
            tab &= FirstBytes(limit - i);
        }
        if (lfs) tab &= (lfs & (0 - lfs)) - 1;
        for (; tab && count < maxTabs; tab &= tab - 1) pTabs[count++] = i + FirstByteAt(tab);
        if (lfs) {
            lf = i + FirstByteAt(lfs);
            return i;
        }
    }
    // Every wanted TAB is found: the LF is searched on here, without another call.
    if (i < limit) {
        const size_t at = LineEndMemchr(pBase, i, limit);
        if (at < limit) lf = at;
    }
    return limit;
}

size_t SpecialWords(const char* pText, size_t length) {
    for (size_t i = 0; i < length; i += 8) {
        const uint64_t word = LoadWord(pText + i);
        if (const uint64_t mask = BytesEqual(word, '\r') | BytesEqual(word, kCtrlZ) | BytesEqual(word, '\0')) {
            const size_t at = i + FirstByteAt(mask);
            return at < length ? at : length;
        }
    }
    return length;
}

#if defined(__SSE2__)
size_t ScanSse2(const char* pBase, size_t i, size_t limit, size_t* pTabs, size_t maxTabs, size_t& count, size_t& lf) {
    // Sixteen bytes at a time for TAB and LF together, four blocks to a mask.
    const __m128i tab16 = _mm_set1_epi8('\t'), lf16 = _mm_set1_epi8('\n');
    for (; i < limit && count < maxTabs; i += 64) {
        uint64_t tab = 0, lfs = 0;
        for (int k = 0; k < 4; ++k) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pBase + i + 16 * k));
            lfs |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf16)))} << (16 * k);
            tab |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, tab16)))} << (16 * k);
        }
        if (limit - i < 64) {
            // Fewer than 64 bytes left: the shift stays below 64.
            const uint64_t valid = (uint64_t{1} << (limit - i)) - 1;
            lfs &= valid;
            tab &= valid;
        }
        if (lfs) tab &= (lfs & (0 - lfs)) - 1;
        for (; tab && count < maxTabs; tab &= tab - 1) pTabs[count++] = i + static_cast<unsigned>(__builtin_ctzll(tab));
        if (lfs) {
            lf = i + static_cast<unsigned>(__builtin_ctzll(lfs));
            return i;
        }
    }
    // Every wanted TAB is found: the LF is searched on here, sixteen bytes at a
    // time, without another call.
    for (; i < limit; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pBase + i));
        if (const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf16)))) {
            const size_t at = i + static_cast<unsigned>(__builtin_ctz(lfs));
            if (at < limit) lf = at;
            break;
        }
    }
    return limit;
}
size_t SpecialSse2(const char* pText, size_t length) {
    const __m128i cr = _mm_set1_epi8('\r'), z = _mm_set1_epi8(kCtrlZ), nul = _mm_setzero_si128();
    auto special = [&](const char* pBlock) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pBlock));
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, z)),
                            _mm_cmpeq_epi8(block, nul));
    };
    // Sixty-four bytes a step while no special byte shows, one test for the four blocks.
    size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(special(pText + i), special(pText + i + 16)),
                                         _mm_or_si128(special(pText + i + 32), special(pText + i + 48)));
        if (_mm_movemask_epi8(any)) break;
    }
    for (; i < length; i += 16) {
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special(pText + i)))) {
            const size_t at = i + static_cast<unsigned>(__builtin_ctz(mask));
            return at < length ? at : length;
        }
    }
    return length;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define KESTO_AVX512 1
// GCC 12's AVX-512 headers start some intrinsics from an undefined vector.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw,bmi,bmi2"))) size_t LineEndAvx512(const char* pBase, size_t i, size_t limit) {
    const __m512i lf64 = _mm512_set1_epi8('\n');
    for (; i < limit; i += 64) {
        uint64_t lfs = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(pBase + i), lf64);
        if (limit - i < 64) lfs = _bzhi_u64(lfs, static_cast<unsigned>(limit - i));
        if (lfs) return i + static_cast<size_t>(_tzcnt_u64(lfs));
    }
    return limit;
}
// The TABs of 64 bytes gathered with one compress, and their offsets stored
// eight at a time under a mask: no branch for each TAB.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"))) size_t ScanAvx512(
    const char* pBase, size_t i, size_t limit, size_t* pTabs, size_t maxTabs, size_t& count, size_t& lf) {
    const __m512i tab64 = _mm512_set1_epi8('\t'), lf64 = _mm512_set1_epi8('\n');
    const __m512i offsets =
        _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
                        39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    // Byte k + 8 of a vector moved to byte k.
    const __m512i nextEight = _mm512_add_epi8(offsets, _mm512_set1_epi8(8));
    for (; i < limit && count < maxTabs; i += 64) {
        const __m512i block = _mm512_loadu_si512(pBase + i);
        uint64_t lfs = _mm512_cmpeq_epi8_mask(block, lf64);
        uint64_t tab = _mm512_cmpeq_epi8_mask(block, tab64);
        if (limit - i < 64) {
            lfs = _bzhi_u64(lfs, static_cast<unsigned>(limit - i));
            tab = _bzhi_u64(tab, static_cast<unsigned>(limit - i));
        }
        if (lfs) tab &= (lfs & (0 - lfs)) - 1;
        if (tab && (count + 1 == maxTabs || (tab & (tab - 1)) == 0)) {
            // One TAB found, or one more wanted: no gathering.
            pTabs[count++] = i + static_cast<size_t>(_tzcnt_u64(tab));
        } else if (tab && maxTabs <= 4) {
            // A caller that wants only the first few reads them at once: stored one
            // by one, they reach it sooner than read back from a vector store.
            for (; tab && count < maxTabs; tab = _blsr_u64(tab))
                pTabs[count++] = i + static_cast<size_t>(_tzcnt_u64(tab));
        } else if (tab) {
            size_t n = static_cast<size_t>(_mm_popcnt_u64(tab));
            if (n > maxTabs - count) n = maxTabs - count;
            __m512i gathered = _mm512_maskz_compress_epi8(tab, offsets);
            const __m512i at = _mm512_set1_epi64(static_cast<long long>(i));
            size_t* pTo = pTabs + count;
            for (size_t left = n;; left -= 8) {
                const __m512i wide = _mm512_cvtepu8_epi64(_mm512_castsi512_si128(gathered));
                // bzhi keeps the lowest left bits of the eight, all eight from 8 on.
                const auto keep = static_cast<__mmask8>(_bzhi_u32(0xff, static_cast<unsigned>(left)));
                _mm512_mask_storeu_epi64(pTo, keep, _mm512_add_epi64(wide, at));
                if (left <= 8) break;
                pTo += 8;
                gathered = _mm512_permutexvar_epi8(nextEight, gathered);
            }
            count += n;
        }
        if (lfs) {
            lf = i + static_cast<size_t>(_tzcnt_u64(lfs));
            return i;
        }
    }
    // Every wanted TAB is found: the LF is searched on here, without another call.
    if (i < limit) {
        const size_t at = LineEndAvx512(pBase, i, limit);
        if (at < limit) lf = at;
    }
    return limit;
}
// A bit for each byte of block that equals the entry of table (16 bytes, the
// same in each lane) its low four bits pick: one shuffle and one compare find
// bytes that differ there. An entry of -1 matches no byte that picks it, and
// the shuffle's 0 for bytes from 128 none of them.
__attribute__((target("avx512f,avx512bw"))) inline uint64_t ByNibble(__m512i block, __m512i table) {
    return _mm512_cmpeq_epi8_mask(block, _mm512_shuffle_epi8(table, block));
}

// The 16 bytes of lane in each lane of a vector (set from words: the
// broadcast's own form leaves a value unset that the compiler warns about).
__attribute__((target("avx512f"))) inline __m512i InEveryLane(const char (&lane)[16]) {
    int32_t words[4];
    std::memcpy(words, lane, sizeof words);
    return _mm512_set4_epi32(words[3], words[2], words[1], words[0]);
}

// The special bytes among the 64 at pBlock: NUL, Ctrl-Z (low bits 10), CR (13).
__attribute__((target("avx512f,avx512bw"))) inline uint64_t SpecialMask(const char* pBlock) {
    static constexpr char kLane[16] = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, kCtrlZ, -1, -1, '\r', -1, -1};
    return ByNibble(_mm512_loadu_si512(pBlock), InEveryLane(kLane));
}

// "&" (low bits 6), "<" (12) and ">" (14); the last block is loaded under a mask,
// so nothing past the text is read.
__attribute__((target("avx512f,avx512bw,bmi"))) size_t FindMarkupAvx512(const char* pText, size_t length) {
    static constexpr char kLane[16] = {-1, -1, -1, -1, -1, -1, '&', -1, -1, -1, -1, -1, '<', -1, '>', -1};
    const __m512i table = InEveryLane(kLane);
    for (size_t i = 0; i < length; i += 64) {
        const size_t left = length - i;
        const __m512i block =
            left >= 64 ? _mm512_loadu_si512(pText + i) : _mm512_maskz_loadu_epi8((uint64_t{1} << left) - 1, pText + i);
        if (const uint64_t mask = ByNibble(block, table)) return i + static_cast<size_t>(_tzcnt_u64(mask));
    }
    return length;
}

__attribute__((target("avx512f,avx512bw,bmi"))) size_t SpecialAvx512(const char* pText, size_t length) {
    // Two blocks a step while no special byte shows.
    size_t i = 0;
    for (; i + 128 <= length; i += 128)
        if (SpecialMask(pText + i) | SpecialMask(pText + i + 64)) break;
    for (; i < length; i += 64) {
        if (const uint64_t mask = SpecialMask(pText + i)) {
            const size_t at = i + static_cast<size_t>(_tzcnt_u64(mask));
            return at < length ? at : length;
        }
    }
    return length;
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// Each entry from the last form that has it, or the form the build names.
ScanForm ChooseForm() {
    const std::vector<ScanForm>& forms = ScanForms();
#if defined(KESTO_SCAN_SCALAR)
    return forms.front();
#elif defined(KESTO_SCAN_SSE2)
#if !defined(__SSE2__)
#error "KESTO_SCAN=sse2 needs a processor with SSE2"
#endif
    return forms[1];
#else
    ScanForm chosen = forms.front();
    for (const ScanForm& form : forms) {
        if (form.pTabs)
            chosen = {form.pName, form.pTabs, chosen.pLineEnd, chosen.pSpecial, chosen.pEscape, chosen.pMarkup};
        if (form.pLineEnd) chosen.pLineEnd = form.pLineEnd;
        if (form.pSpecial) chosen.pSpecial = form.pSpecial;
        if (form.pEscape) chosen.pEscape = form.pEscape;
        if (form.pMarkup) chosen.pMarkup = form.pMarkup;
    }
    return chosen;
#endif
}

}  // namespace

uint32_t ProcessorFeatures() {
    uint32_t features = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    const std::pair<bool, uint32_t> known[] = {
        {__builtin_cpu_supports("popcnt"), CpuFeature::kPopcnt},
        {__builtin_cpu_supports("bmi"), CpuFeature::kBmi},
        {__builtin_cpu_supports("bmi2"), CpuFeature::kBmi2},
        {__builtin_cpu_supports("avx512f"), CpuFeature::kAvx512F},
        {__builtin_cpu_supports("avx512bw"), CpuFeature::kAvx512Bw},
        {__builtin_cpu_supports("avx512vbmi"), CpuFeature::kAvx512Vbmi},
        {__builtin_cpu_supports("avx512vbmi2"), CpuFeature::kAvx512Vbmi2},
    };
    for (const auto& [fHas, feature] : known)
        if (fHas) features |= feature;
#endif
    return features;
}

std::vector<ScanForm> ScanFormsFor(uint32_t features) {
    std::vector<ScanForm> forms{{"scalar", ScanWords, LineEndMemchr, SpecialWords, EscapeWords, FindMarkupWords}};
#if defined(__SSE2__)
    forms.push_back({"sse2", ScanSse2, LineEndMemchr, SpecialSse2, EscapeSse2, FindMarkupSse2});
#endif
#if defined(KESTO_AVX512)
    // Each entry needs every feature its target attribute names.
    auto has = [features](uint32_t needs) { return (features & needs) == needs; };
    constexpr uint32_t kBw = CpuFeature::kAvx512F | CpuFeature::kAvx512Bw | CpuFeature::kBmi;
    forms.push_back(
        {"avx512",
         has(kBw | CpuFeature::kBmi2 | CpuFeature::kAvx512Vbmi | CpuFeature::kAvx512Vbmi2 | CpuFeature::kPopcnt)
             ? ScanAvx512
             : nullptr,
         has(kBw | CpuFeature::kBmi2) ? LineEndAvx512 : nullptr, has(kBw) ? SpecialAvx512 : nullptr, nullptr,
         has(kBw) ? FindMarkupAvx512 : nullptr});
#else
    (void)features;
#endif
    return forms;
}

const std::vector<ScanForm>& ScanForms() {
    static const std::vector<ScanForm> forms = ScanFormsFor(ProcessorFeatures());
    return forms;
}

std::atomic<const ScanForm*> scanchoice::pChosen{nullptr};

const ScanForm* scanchoice::Choose() {
    static const ScanForm chosen = ChooseForm();
    pChosen.store(&chosen, std::memory_order_relaxed);
    return &chosen;
}

size_t FindTabs(const char* pRecord, size_t length, size_t* pTabs, size_t maxTabs) {
    return FindTabs(pRecord, length, pTabs, maxTabs, ChosenTabScan());
}

size_t FindTabs(const char* pRecord, size_t length, size_t* pTabs, size_t maxTabs, TabScan pScan) {
    // Whole blocks of 64 bytes in place; the rest from a copy that may be read on.
    const size_t whole = length & ~size_t{63};
    size_t count = 0, lf = 0;
    pScan(pRecord, 0, whole, pTabs, maxTabs, count, lf);
    if (count < maxTabs && whole < length) {
        char tail[64] = {};
        std::memcpy(tail, pRecord + whole, length - whole);
        size_t more = 0;
        pScan(tail, 0, length - whole, pTabs + count, maxTabs - count, more, lf);
        for (size_t k = count; k < count + more; ++k) pTabs[k] += whole;
        count += more;
    }
    return count;
}
