#include "translate.h"

#include <cstring>

#include "kestoline.h"

namespace {

bool EqualFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && EqualsFolded(a.data(), b.data(), a.size());
}

// One pattern character against one text character: ? takes any, case of a-z ignored.
inline bool CharMatches(char patternChar, char textChar) {
    return patternChar == '?' ||
           FoldCase(static_cast<unsigned char>(patternChar)) == FoldCase(static_cast<unsigned char>(textChar));
}

inline bool IsWordChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

uint64_t FoldedHash(std::string_view text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= FoldCase(c);
        h *= 1099511628211ull;
    }
    return h ^ (h >> 31);
}

const char* Find(const char* from, const char* end, std::string_view search) {
    if (static_cast<size_t>(end - from) < search.size()) return nullptr;
    return static_cast<const char*>(memmem(from, static_cast<size_t>(end - from), search.data(), search.size()));
}

}  // namespace

bool MatchPattern(std::string_view text, std::string_view pattern, Capture* captures, int& captureCount) {
    const char* t = text.data();
    const size_t n = text.size();
    const char* p = pattern.data();
    const size_t m = pattern.size();
    size_t ti = 0;
    size_t pi = 0;
    int stars = 0;
    captureCount = 0;
    auto record = [&](size_t offset, size_t length) {
        if (stars < kMaxCaptures) captures[stars] = Capture{offset, length};
        ++stars;
        captureCount = stars < kMaxCaptures ? stars : kMaxCaptures;
    };

    // Leading segment, compared while both have characters.
    while (pi < m && p[pi] != '*' && ti < n) {
        if (!CharMatches(p[pi], t[ti])) return false;
        ++pi;
        ++ti;
    }
    if (pi == m || p[pi] != '*') return pi == m && ti == n;

    for (;;) {
        ++pi;  // behind the star
        if (pi == m) {
            record(ti, n - ti);
            return true;
        }
        size_t segmentEnd = pi;
        while (segmentEnd < m && p[segmentEnd] != '*') ++segmentEnd;
        const size_t segment = segmentEnd - pi;
        if (segmentEnd < m) {
            // Middle segment: its earliest place from the current position.
            size_t found = ti;
            if (segment > 0) {
                for (;; ++found) {
                    // A candidate whose segment would run past the end never fits,
                    // nor does any later one.
                    if (found > n || n - found < segment) return false;
                    size_t k = 0;
                    while (k < segment && CharMatches(p[pi + k], t[found + k])) ++k;
                    if (k == segment) break;
                }
            }
            record(ti, found - ti);
            ti = found + segment;
            pi = segmentEnd;
            continue;
        }
        // Final segment: it has to end where the text ends.
        if (n - ti < segment) return false;
        const size_t start = n - segment;
        for (size_t k = 0; k < segment; ++k)
            if (!CharMatches(p[pi + k], t[start + k])) return false;
        record(ti, start - ti);
        return true;
    }
}

PatternResult PatternReplace(std::string& buffer, std::string_view pattern, std::string_view replace,
                             std::string& scratch) {
    Capture captures[kMaxCaptures];
    int count = 0;
    if (!MatchPattern(buffer, pattern, captures, count)) return PatternResult::kNoMatch;

    const std::string_view input(buffer);
    auto capture = [&](int k) -> std::string_view {
        if (k == 0 || k > count) return input;
        return input.substr(captures[k - 1].offset, captures[k - 1].length);
    };
    // Two passes over the replace text: measure, then build.
    for (int pass = 0; pass < 2; ++pass) {
        size_t length = 0;
        int stars = 0;
        auto put = [&](std::string_view piece) {
            if (pass) scratch.append(piece.data(), piece.size());
            length += piece.size();
        };
        if (pass) scratch.clear();
        const size_t r = replace.size();
        for (size_t i = 0; i < r; ++i) {
            char c = replace[i];
            if (c == '*') {
                put(capture(++stars));
            } else if (c == '\\' && i + 1 < r) {
                char next = replace[i + 1];
                if (next == '\\' || next == '*') {
                    put(std::string_view(&replace[i + 1], 1));
                    ++i;
                } else if (next >= '0' && next <= '9') {
                    put(capture(next - '0'));
                    ++i;
                } else {
                    put(std::string_view(&replace[i], 1));
                }
            } else {
                put(std::string_view(&replace[i], 1));
            }
            if (!pass && length > kMaxPatternText) return PatternResult::kTooLong;
        }
        if (!pass) scratch.reserve(length);
    }
    buffer.swap(scratch);
    return PatternResult::kReplaced;
}

void ReplaceAll(std::string& buffer, size_t capacity, std::string_view search, std::string_view replace, bool wholeWord,
                std::string& scratch) {
    if (search.empty()) return;
    if (wholeWord && !IsWordChar(static_cast<unsigned char>(search.front())) &&
        !IsWordChar(static_cast<unsigned char>(search.back())))
        wholeWord = false;

    const char* text = buffer.data();
    const char* end = text + buffer.size();
    const char* hit = Find(text, end, search);
    if (!hit) return;

    // The result is built in scratch: the processed part, then the rest of the
    // text from done on, which is exactly the text as it stands at this point.
    scratch.clear();
    const char* done = text;
    for (; hit; hit = Find(hit, end, search)) {
        size_t current = scratch.size() + static_cast<size_t>(end - done);
        if (current - search.size() + replace.size() >= capacity) break;
        if (wholeWord) {
            bool wordBefore = hit > done ? IsWordChar(static_cast<unsigned char>(hit[-1]))
                                         : !scratch.empty() && IsWordChar(static_cast<unsigned char>(scratch.back()));
            const char* after = hit + search.size();
            bool wordAfter = after < end && IsWordChar(static_cast<unsigned char>(*after));
            if (wordBefore || wordAfter) {
                hit += search.size();
                continue;
            }
        }
        scratch.append(done, static_cast<size_t>(hit - done));
        scratch.append(replace.data(), replace.size());
        done = hit + search.size();
        hit = done;
    }
    if (done == text) return;  // nothing replaced
    scratch.append(done, static_cast<size_t>(end - done));
    buffer.swap(scratch);
}

Translator::Translator(bool substring, bool pattern, bool wholeWord, int repeatCount)
    : substring(substring), pattern(pattern), wholeWord(wholeWord), repeatCount(repeatCount) {
    buffer.reserve(kBufferCapacity);
    scratch.reserve(kBufferCapacity);
}

void Translator::Add(std::string_view search, std::string_view replace) {
    entries.push_back(TranslationEntry{search, replace});
    indexBuilt = false;
}

void Translator::BuildIndex() {
    size_t size = 16;
    while (size < entries.size() * 2) size *= 2;
    slots.assign(size, 0);
    hashes.resize(entries.size());
    mask = size - 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        uint64_t h = FoldedHash(entries[i].search);
        hashes[i] = h;
        for (uint64_t s = h & mask;; s = (s + 1) & mask) {
            if (slots[s] == 0) {
                slots[s] = static_cast<uint32_t>(i + 1);  // first entry in table order
                break;
            }
            const TranslationEntry& other = entries[slots[s] - 1];
            if (hashes[slots[s] - 1] == h && EqualFolded(other.search, entries[i].search)) break;
        }
    }
    indexBuilt = true;
}

std::string_view Translator::TranslateExact(std::string_view text) {
    if (!useIndex) {
        for (const TranslationEntry& e : entries)
            if (EqualFolded(e.search, text)) return e.replace;
        return text;
    }
    if (!indexBuilt) BuildIndex();
    uint64_t h = FoldedHash(text);
    for (uint64_t s = h & mask; slots[s]; s = (s + 1) & mask) {
        uint32_t i = slots[s] - 1;
        if (hashes[i] == h && EqualFolded(entries[i].search, text)) return entries[i].replace;
    }
    return text;
}

std::string_view Translator::TranslatePattern(std::string_view text) {
    buffer.assign(text.data(), text.size());
    if (repeatCount <= 0) {
        for (const TranslationEntry& e : entries)
            if (PatternResult result = PatternReplace(buffer, e.search, e.replace, scratch);
                result != PatternResult::kNoMatch) {
                overLimit |= result == PatternResult::kTooLong;
                break;
            }
        return buffer;
    }
    size_t work = 0;
    for (const TranslationEntry& e : entries) {
        // The repeats of one entry apply one fixed function again and again. A text
        // met again closes a cycle (found the way Brent's method finds it): whole
        // turns of it are skipped, which leaves the result as it would be.
        long long left = repeatCount;
        cycleStart = buffer;
        size_t power = 1, steps = 0;
        bool seeking = true;
        while (left > 0) {
            PatternResult result = PatternReplace(buffer, e.search, e.replace, scratch);
            if (result == PatternResult::kNoMatch) break;
            if (result == PatternResult::kTooLong) {
                overLimit = true;
                return buffer;
            }
            --left;
            // A replacement that changed nothing gives the same text again and again.
            if (buffer == scratch) break;
            work += buffer.size() + scratch.size() + kPatternStepCost;
            if (work > kPatternWorkLimit) {
                overLimit = true;
                return buffer;
            }
            if (!seeking) continue;
            ++steps;
            if (buffer == cycleStart) {
                left %= static_cast<long long>(steps);
                seeking = false;
            } else if (steps == power) {
                cycleStart = buffer;
                power *= 2;
                steps = 0;
            }
        }
    }
    return buffer;
}

std::string_view Translator::Translate(std::string_view text) {
    if (substring) {
        buffer.assign(text.data(), text.size());
        for (const TranslationEntry& e : entries)
            ReplaceAll(buffer, kBufferCapacity, e.search, e.replace, wholeWord, scratch);
        return buffer;
    }
    if (pattern) return TranslatePattern(text);
    return TranslateExact(text);
}
