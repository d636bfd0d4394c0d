#include "wildcard.h"

#include "kestoline.h"

namespace {

inline bool Matches(char patternChar, char textChar) {
    return CharMatches(static_cast<unsigned char>(patternChar), static_cast<unsigned char>(textChar));
}

// The one matcher; fTrack adds the captures and the meter.
template <bool fTrack>
bool Match(std::string_view text, std::string_view pattern, Capture* pCaptures, int maxCaptures, int& captureCount,
           WorkMeter* pMeter) {
    const char* pText = text.data();
    const size_t n = text.size();
    const char* pPattern = pattern.data();
    const size_t m = pattern.size();
    size_t ti = 0;
    size_t pi = 0;
    int stars = 0;
    size_t compared = 0;
    if (fTrack) captureCount = 0;
    auto record = [&](size_t offset, size_t length) {
        if (!fTrack) return;
        if (stars < maxCaptures) pCaptures[stars] = Capture{offset, length};
        ++stars;
        captureCount = stars < maxCaptures ? stars : maxCaptures;
    };
    auto done = [&](bool fMatched) {
        if (fTrack && pMeter) pMeter->used += compared;
        return fMatched;
    };

    // Leading segment, compared while both have characters.
    while (pi < m && pPattern[pi] != '*' && ti < n) {
        if (fTrack) ++compared;
        if (!Matches(pPattern[pi], pText[ti])) return done(false);
        ++pi;
        ++ti;
    }
    if (pi == m || pPattern[pi] != '*') return done(pi == m && ti == n);

    for (;;) {
        ++pi;  // behind the star
        if (pi == m) {
            // A last star takes the rest of the text.
            record(ti, n - ti);
            return done(true);
        }
        size_t segmentEnd = pi;
        while (segmentEnd < m && pPattern[segmentEnd] != '*') ++segmentEnd;
        const size_t segment = segmentEnd - pi;
        if (segmentEnd < m) {
            // Middle segment: its earliest place from the current position (an
            // empty one, between two stars, right there).
            size_t found = ti;
            if (segment > 0) {
                const char first = pPattern[pi];
                for (;; ++found) {
                    // A candidate whose segment would run past the end never fits,
                    // nor does any later one.
                    if (n - found < segment) return done(false);
                    if (fTrack) ++compared;
                    if (!Matches(first, pText[found])) continue;
                    size_t k = 1;
                    while (k < segment && Matches(pPattern[pi + k], pText[found + k])) ++k;
                    if (fTrack) compared += k;
                    if (k == segment) break;
                    if (fTrack && pMeter && pMeter->used + compared > pMeter->limit) return done(false);
                }
            }
            record(ti, found - ti);
            ti = found + segment;
            pi = segmentEnd;
            continue;
        }
        // Final segment: it has to end where the text ends.
        if (n - ti < segment) return done(false);
        const size_t start = n - segment;
        for (size_t k = 0; k < segment; ++k) {
            if (fTrack) ++compared;
            if (!Matches(pPattern[pi + k], pText[start + k])) return done(false);
        }
        record(ti, start - ti);
        return done(true);
    }
}

}  // namespace

bool WildcardMatch(std::string_view text, std::string_view pattern) {
    int none = 0;
    return Match<false>(text, pattern, nullptr, 0, none, nullptr);
}

bool WildcardMatch(std::string_view text, std::string_view pattern, Capture* pCaptures, int maxCaptures,
                   int& captureCount, WorkMeter* pMeter) {
    return Match<true>(text, pattern, pCaptures, maxCaptures, captureCount, pMeter);
}
