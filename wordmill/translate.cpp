/*
 * Translates a line of text by a list of search and replace entries, in one of several modes
 * chosen when the Translator is built. Exact mode looks the whole line up in a case-folded,
 * open-addressed hash index, or scans the entries when no index fits. Substring and whole-word
 * modes run ReplaceAll for each entry, skipping any entry whose first byte pair the text lacks.
 * Pattern mode runs PatternReplace once, or repeatedly with cycle skipping and a work limit. Add
 * invalidates the built structures, and Prepare or the first translation rebuilds them. Results
 * are views into buffer, keys or the input, and buffer and scratch are swapped to reuse their
 * storage.
 */
#include "translate.h"

#include <algorithm>
#include <cstring>

#include "kestoline.h"

namespace {

// Only ASCII letters and digits count, so the underscore and any byte above 0x7F mark a word
// boundary.
inline bool IsWordChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline uint64_t Mix(uint64_t h, uint64_t x) {
    h = (h ^ x) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

// Leftmost occurrence of search (not empty) in [pFrom, pEnd), or null.
const char* Find(const char* pFrom, const char* pEnd, std::string_view search) {
    const char first = search[0];
    const size_t rest = search.size() - 1;
    // The loop runs only while at least search.size() bytes remain, and memchr scans only those
    // starts that leave room for the rest. For example, "abc" in 5 bytes scans the first 3. A
    // first-byte hit whose tail differs resumes one byte later, so overlapping candidates are all
    // tried.
    while (static_cast<size_t>(pEnd - pFrom) > rest) {
        const char* pHit =
            static_cast<const char*>(std::memchr(pFrom, first, static_cast<size_t>(pEnd - pFrom) - rest));
        if (!pHit) return nullptr;
        if (std::memcmp(pHit + 1, search.data() + 1, rest) == 0) return pHit;
        pFrom = pHit + 1;
    }
    return nullptr;
}

// The bytes and byte pairs a text holds, the pairs hashed: a search text whose
// start the text lacks cannot occur in it.
constexpr uint16_t kPairBits = 1024;
// kNoSearch is the key of an empty search; it lies past every mark index, so MayHold tests for it
// before indexing pairMarks.
constexpr uint16_t kNoSearch = 0xFFFF;

// The 32-bit product keeps its top 10 bits, so a pair key is 0 to 1023, below kPairBits. Single
// bytes take 1024 to 1279 above them, which is why pairMarks holds kPairBits + 256 entries.
inline uint16_t PairKey(unsigned char a, unsigned char b) {
    return static_cast<uint16_t>(((uint32_t{a} << 8 | b) * 0x9E3779B1u) >> 22);
}
// An entry's key: its first pair, kPairBits + its byte when it has one, or kNoSearch.
uint16_t SearchKey(std::string_view search) {
    if (search.empty()) return kNoSearch;
    if (search.size() == 1) return static_cast<uint16_t>(kPairBits + static_cast<unsigned char>(search[0]));
    return PairKey(static_cast<unsigned char>(search[0]), static_cast<unsigned char>(search[1]));
}

}  // namespace

// The hash starts from the length, then mixes each whole 8-byte word after FoldWord, then the
// short tail. BuildIndex hashes a search text as given and Look hashes the line as given, while
// keys compare folded, so both rely on FoldWord to land on the same hash.
uint32_t FoldedHash(std::string_view text) {
    uint64_t h = text.size();
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) h = Mix(h, FoldWord(LoadBytes(text.data() + i, 8)));
    if (i < text.size()) h = Mix(h, FoldWord(LoadBytes(text.data() + i, text.size() - i)));
    // The product carries a word's high bytes only upwards, and the table takes
    // the low bits: without another round, keys that differ at their end (a
    // word and a number) crowd the same slots.
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// On success the two strings are swapped, so buffer holds the result and scratch the text it
// replaced. On no match or an overrun, buffer is left as it was. Without a meter, a failed match
// always gives kNoMatch.
PatternResult PatternReplace(std::string& buffer, std::string_view pattern, std::string_view replace,
                             std::string& scratch, WorkMeter* pMeter) {
    Capture captures[kMaxCaptures];
    int count = 0;
    if (!WildcardMatch(buffer, pattern, captures, kMaxCaptures, count, pMeter))
        return pMeter && pMeter->Over() ? PatternResult::kTooMuchWork : PatternResult::kNoMatch;

    const std::string_view input(buffer);
    auto capture = [&](int k) -> std::string_view {
        // Capture 0, and any number past those WildcardMatch found, stand for the whole input.
        // With replace "<\0>" and text "abc" the result is "<abc>".
        if (k == 0 || k > count) return input;
        return input.substr(captures[k - 1].offset, captures[k - 1].length);
    };
    // Two passes over the replace text: measure, then build.
    for (int pass = 0; pass < 2; ++pass) {
        size_t length = 0;
        int stars = 0;
        // In pass 0 put only counts, so the length limit is checked before any byte is copied.
        auto put = [&](std::string_view piece) {
            if (pass) scratch.append(piece.data(), piece.size());
            length += piece.size();
        };
        if (pass) scratch.clear();
        const size_t r = replace.size();
        for (size_t i = 0; i < r; ++i) {
            char c = replace[i];
            // Each * takes the next capture in order; stars restarts at 0 in each pass, so both
            // passes agree.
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
            // Only the measuring pass stops on length, and it leaves buffer untouched.
            if (!pass && length > kMaxPatternText) return PatternResult::kTooLong;
        }
        if (!pass) scratch.reserve(length);
    }
    buffer.swap(scratch);
    return PatternResult::kReplaced;
}

// Returns whether anything was replaced; on true, buffer holds the result and scratch the old
// text. Occurrences never overlap, because scanning resumes after each replaced or rejected
// occurrence, so replacement text is never searched again.
bool ReplaceAll(std::string& buffer, size_t capacity, std::string_view search, std::string_view replace, bool wholeWord,
                std::string& scratch) {
    if (search.empty()) return false;
    // When neither end of the search is a word character, whole-word mode is dropped and every
    // occurrence counts.
    if (wholeWord && !IsWordChar(static_cast<unsigned char>(search.front())) &&
        !IsWordChar(static_cast<unsigned char>(search.back())))
        wholeWord = false;

    const char* text = buffer.data();
    const char* pEnd = text + buffer.size();
    const char* pHit = Find(text, pEnd, search);
    if (!pHit) return false;

    // The result is built in scratch: the processed part, then the rest of the
    // text from pDone on, which is exactly the text as it stands at this point.
    scratch.clear();
    const char* pDone = text;
    for (; pHit; pHit = Find(pHit, pEnd, search)) {
        size_t current = scratch.size() + static_cast<size_t>(pEnd - pDone);
        // current is the result length if the scan stopped now, and a replacement would change it
        // by replace minus search. For example, with capacity 10, current 8, search "a" and
        // replace "xyz": 8 - 1 + 3 = 10, so the scan stops and this and later occurrences stay.
        // current is at least search.size(), since the hit lies in the unprocessed rest.
        if (current - search.size() + replace.size() >= capacity) break;
        if (wholeWord) {
            // When the hit starts at pDone, the character before it is the last one written to
            // scratch, which may come from a replacement. At the very start of the text there is
            // none.
            bool fWordBefore = pHit > pDone
                                   ? IsWordChar(static_cast<unsigned char>(pHit[-1]))
                                   : !scratch.empty() && IsWordChar(static_cast<unsigned char>(scratch.back()));
            const char* pAfter = pHit + search.size();
            bool fWordAfter = pAfter < pEnd && IsWordChar(static_cast<unsigned char>(*pAfter));
            if (fWordBefore || fWordAfter) {
                pHit += search.size();
                continue;
            }
        }
        scratch.append(pDone, static_cast<size_t>(pHit - pDone));
        scratch.append(replace.data(), replace.size());
        pDone = pHit + search.size();
        pHit = pDone;
    }
    // buffer stays untouched when no occurrence was accepted.
    if (pDone == text) return false;  // nothing replaced
    scratch.append(pDone, static_cast<size_t>(pEnd - pDone));
    // The swap keeps both strings' storage for the next call.
    buffer.swap(scratch);
    return true;
}

// Reserving both buffers up front lets the swaps between them reuse storage rather than allocate
// per line.
Translator::Translator(TranslateMode translateMode, int patternRepeats)
    : mode(translateMode), repeatCount(patternRepeats) {
    buffer.reserve(kBufferCapacity);
    scratch.reserve(kBufferCapacity);
}

// A new entry invalidates the index and the pair keys, so the next Prepare or translation rebuilds
// them. A replacement holding a line feed clears fPlainReplacements.
void Translator::Add(std::string_view search, std::string_view replace) {
    entries.push_back(TranslationEntry{search, replace});
    if (replace.find('\n') != std::string_view::npos) fPlainReplacements = false;
    fIndexBuilt = false;
    fPairsBuilt = false;
}

// The index uses linear probing over a power-of-two table, with mask picking the slot. Each record
// in keys is two 32-bit lengths, then the folded search, then the replacement.
void Translator::BuildIndex() {
    fIndexBuilt = true;
    // At most half full, so that a text that is no key takes few probes; past
    // kRoomySlots at most four fifths full, so that a large index takes less of
    // the processor's cache.
    constexpr uint32_t kRoomySlots = (uint32_t{1} << 18) / sizeof(Slot);
    uint32_t size = 16;
    while (size < entries.size() * 2 && size < kRoomySlots) size *= 2;
    while (size / 5 * 4 < entries.size() && size < (uint32_t{1} << 31)) size *= 2;
    // For example, with 10 entries 16 is below 20, so size becomes 32; 32 / 5 * 4 = 24 holds 10,
    // so 32 stays. When even the largest table would be too full, Look falls back to its linear
    // scan.
    fIndexUsable = entries.size() <= size / 5 * 4;
    if (!fIndexUsable) return;
    slots.assign(size, Slot{0, 0});
    mask = size - 1;
    keys.clear();
    std::string folded;
    for (const TranslationEntry& e : entries) {
        folded.assign(e.search.data(), e.search.size());
        for (char& c : folded) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
        const uint32_t h = FoldedHash(e.search);
        for (uint32_t s = h & mask;; s = (s + 1) & mask) {
            Slot& slot = slots[s];
            if (slot.record == 0) {
                // The first entry of a key wins: later ones never get a slot.
                if (keys.size() + 8 + folded.size() + e.replace.size() >= UINT32_MAX) {
                    fIndexUsable = false;
                    return;
                }
                // record is the offset plus one so that 0 can mean an empty slot; the size check
                // above keeps it within 32 bits.
                slot = Slot{h, static_cast<uint32_t>(keys.size() + 1)};
                const uint32_t lengths[2] = {static_cast<uint32_t>(folded.size()),
                                             static_cast<uint32_t>(e.replace.size())};
                keys.append(reinterpret_cast<const char*>(lengths), sizeof lengths);
                keys.append(folded);
                keys.append(e.replace.data(), e.replace.size());
                break;
            }
            if (slot.hash != h) continue;
            const char* pRecord = keys.data() + slot.record - 1;
            uint32_t keyLength;
            std::memcpy(&keyLength, pRecord, sizeof keyLength);
            // A slot with the same hash and the same folded key is a duplicate, so the probe stops
            // without storing this entry.
            if (keyLength == folded.size() && std::memcmp(pRecord + 8, folded.data(), folded.size()) == 0) break;
        }
    }
}

std::string_view Translator::TranslateExact(std::string_view text) {
    if (!fIndexBuilt) BuildIndex();
    return Look(text, fIndexUsable ? FoldedHash(text) : 0);
}

std::string_view Translator::Look(std::string_view text, uint32_t h) const {
    if (!fIndexUsable) {
        // The linear scan goes in entry order, so the first matching entry wins, as it does in the
        // index.
        for (const TranslationEntry& e : entries)
            if (EqualsFolded(e.search, text)) return e.replace;
        return text;
    }
    // The probe always ends, because at most four fifths of the slots are used, which leaves an
    // empty one.
    for (uint32_t s = h & mask; slots[s].record; s = (s + 1) & mask) {
        if (slots[s].hash != h) continue;
        const char* pRecord = keys.data() + slots[s].record - 1;
        uint32_t lengths[2];
        std::memcpy(lengths, pRecord, sizeof lengths);
        if (lengths[0] == text.size() && EqualsFoldedKey(text.data(), pRecord + 8, text.size()))
            return std::string_view(pRecord + 8 + lengths[0], lengths[1]);
    }
    return text;
}

// Each entry's key depends only on its search text, so it is computed once. The generation starts
// at 0, and MarkPairs moves it to 1 before any mark is made.
void Translator::BuildPairs() {
    entryPairs.clear();
    for (const TranslationEntry& e : entries) entryPairs.push_back(SearchKey(e.search));
    pairMarks.assign(kPairBits + 256, 0);
    pairGeneration = 0;
    fPairsBuilt = true;
}

void Translator::MarkPairs(std::string_view text) {
    // A new generation forgets the marks of the text before.
    if (++pairGeneration == 0) {
        // Clearing on wrap-around keeps a mark from an earlier round of the counter from matching
        // again.
        std::fill(pairMarks.begin(), pairMarks.end(), 0);
        pairGeneration = 1;
    }
    uint32_t* pMarks = pairMarks.data();
    const unsigned char* pCur = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    // Each byte and each adjacent pair is marked. The last byte is marked after the loop because
    // it starts no pair. An empty text marks nothing, so every entry is skipped.
    for (size_t i = 0; i + 1 < n; ++i) {
        pMarks[kPairBits + pCur[i]] = pairGeneration;
        pMarks[PairKey(pCur[i], pCur[i + 1])] = pairGeneration;
    }
    if (n) pMarks[kPairBits + pCur[n - 1]] = pairGeneration;
}

// False means the entry's first pair or byte is absent, so the entry cannot occur. True may come
// from a hash collision, in which case ReplaceAll simply finds nothing.
bool Translator::MayHold(uint16_t key) const { return key != kNoSearch && pairMarks[key] == pairGeneration; }

// Entries apply in order, each to the text the earlier ones left. After a replacement the marks
// are rebuilt, so a later entry can match text an earlier one wrote.
std::string_view Translator::TranslateSubstrings(std::string_view text) {
    if (!fPairsBuilt) BuildPairs();
    buffer.assign(text.data(), text.size());
    MarkPairs(buffer);
    const bool wholeWord = mode == TranslateMode::kWholeWord;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!MayHold(entryPairs[i])) continue;
        const TranslationEntry& e = entries[i];
        if (ReplaceAll(buffer, kBufferCapacity, e.search, e.replace, wholeWord, scratch)) MarkPairs(buffer);
    }
    return buffer;
}

// Only the first entry that matches applies. A result that is too long sets overLimit to kLength
// and leaves the line unchanged. No meter is passed, so work is not limited here.
std::string_view Translator::TranslatePattern(std::string_view text) {
    if (repeatCount > 0) return RepeatPatterns(text);
    buffer.assign(text.data(), text.size());
    for (const TranslationEntry& e : entries) {
        PatternResult result = PatternReplace(buffer, e.search, e.replace, scratch);
        if (result == PatternResult::kNoMatch) continue;
        if (result == PatternResult::kTooLong) overLimit = Overrun::kLength;
        break;
    }
    return buffer;
}

// Entries apply in order, each up to repeatCount times on the result of the one before, with one
// WorkMeter spanning the whole line. On any overrun the text reached so far is returned, with
// overLimit set and repeatSteps holding the work used.
std::string_view Translator::RepeatPatterns(std::string_view text) {
    buffer.assign(text.data(), text.size());
    WorkMeter meter;
    meter.limit = kPatternWorkLimit;
    for (const TranslationEntry& e : entries) {
        // The repeats of one entry apply one fixed function again and again. A text
        // met again closes a cycle (found the way Brent's method finds it): whole
        // turns of it are skipped, which leaves the result as it would be.
        long long left = repeatCount;
        cycleStart = buffer;
        size_t power = 1, steps = 0;
        bool fSeeking = true;
        while (left > 0) {
            PatternResult result = PatternReplace(buffer, e.search, e.replace, scratch, &meter);
            if (result == PatternResult::kNoMatch) break;
            if (result != PatternResult::kReplaced) {
                overLimit = result == PatternResult::kTooLong ? Overrun::kLength : Overrun::kWork;
                repeatSteps = meter.used;
                return buffer;
            }
            // The step counts against left before the fixed-point test. After the swap in
            // PatternReplace, scratch holds the text from before this step, so equal texts mean
            // nothing more can change.
            --left;
            // A replacement that changed nothing gives the same text again and again.
            if (buffer == scratch) break;
            // Each step costs the bytes of both texts plus a fixed amount.
            meter.used += buffer.size() + scratch.size() + kPatternStepCost;
            if (meter.Over()) {
                overLimit = Overrun::kWork;
                repeatSteps = meter.used;
                return buffer;
            }
            if (!fSeeking) continue;
            ++steps;
            // For example, with texts A, B, A, B: step 1 reaches B with steps equal to power 1, so
            // B becomes cycleStart and power becomes 2. Step 2 gives A, and step 3 gives B with
            // steps 2, a cycle of 2. With repeatCount 1000, left is then 997, and 997 % 2 leaves 1
            // more step, which ends on A.
            if (buffer == cycleStart) {
                left %= static_cast<long long>(steps);
                fSeeking = false;
            } else if (steps == power) {
                cycleStart = buffer;
                power *= 2;
                steps = 0;
            }
        }
    }
    repeatSteps = meter.used;
    return buffer;
}

// Builds the structure the mode needs ahead of time, so the first Translate does no building;
// pattern mode needs none.
void Translator::Prepare() {
    if (mode == TranslateMode::kExact && !fIndexBuilt) BuildIndex();
    if ((mode == TranslateMode::kSubstring || mode == TranslateMode::kWholeWord) && !fPairsBuilt) BuildPairs();
}

// The returned view points into buffer or keys, or is the input itself, and can be overwritten by
// the next call or by Add.
std::string_view Translator::Translate(std::string_view text) {
    switch (mode) {
        case TranslateMode::kSubstring:
        case TranslateMode::kWholeWord:
            return TranslateSubstrings(text);
        case TranslateMode::kPattern:
            return TranslatePattern(text);
        case TranslateMode::kExact:
            break;
    }
    return TranslateExact(text);
}
