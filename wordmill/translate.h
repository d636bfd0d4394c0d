// The translation engine: exact, substring, whole-word and wildcard pattern
// translation of one text by an ordered table of search and replace texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolframe.h"
#include "wildcard.h"

// Bytes of the line buffer, a whole piece and its terminating NUL: substring
// replacement never lets a text reach this many characters.
constexpr size_t kBufferCapacity = kPieceLength + 1;
// Stars of a pattern that record what they matched.
constexpr int kMaxCaptures = 20;
// A pattern replacement whose result would be longer than this is not made.
constexpr size_t kMaxPatternText = size_t{1} << 20;
// Steps that repeated pattern replacements may take on one text: a step is one
// character compared by the matcher or one character read or built, and every
// replacement counts kPatternStepCost besides. About a second of work; past it
// the text is not translated further.
constexpr size_t kPatternWorkLimit = size_t{1} << 30;
constexpr size_t kPatternStepCost = 64;

enum class PatternResult { kNoMatch, kReplaced, kTooLong, kTooMuchWork };

// When buffer matches pattern, rebuilds it from replace (*, \0-\9, \*, \\) and
// returns kReplaced; otherwise leaves it unchanged. scratch is working storage.
// A result longer than kMaxPatternText is not made: kTooLong, buffer unchanged.
// With pMeter, a match that passes its limit gives kTooMuchWork.
PatternResult PatternReplace(std::string& buffer, std::string_view pattern, std::string_view replace,
                             std::string& scratch, WorkMeter* pMeter = nullptr);

// Replaces every occurrence of search in buffer, left to right, never letting the
// text reach capacity characters; with wholeWord only occurrences standing as
// whole words (when search begins or ends with a letter or digit). True when
// anything was replaced.
bool ReplaceAll(std::string& buffer, size_t capacity, std::string_view search, std::string_view replace, bool wholeWord,
                std::string& scratch);

// The hash of a text with a-z folded to A-Z, whose low bits pick an exact
// table's slot.
uint32_t FoldedHash(std::string_view text);

struct TranslationEntry {
    std::string_view search;
    std::string_view replace;
};

enum class TranslateMode { kExact, kSubstring, kWholeWord, kPattern };

// Translates texts by a table whose order is the order of precedence.
class Translator {
public:
    // patternRepeats applies to pattern mode: above 0, each entry is repeated up
    // to that many times where it stands in the table; otherwise the first entry
    // that matches is applied once.
    Translator(TranslateMode translateMode, int patternRepeats);

    // Appends an entry; the texts must outlive the translator.
    void Add(std::string_view search, std::string_view replace);

    // The translation of text, valid until the next call.
    std::string_view Translate(std::string_view text);

    // Builds the index the mode searches by, which Translate would build on its
    // first call: a copy made after this translates without building its own.
    void Prepare();
    TranslateMode Mode() const { return mode; }
    // True when no replace text holds a LF: no exact translation of a text
    // without one holds one.
    bool PlainReplacements() const { return fPlainReplacements; }

    // An exact lookup in steps a caller can spread over several texts, so that
    // the memory each needs is on its way while the others are handled: Seek
    // (which gives the text's hash) brings the first slot the lookup reads
    // towards the cache, Approach what that slot points at, and Look gives the
    // translation Translate would. After Prepare, in exact mode.
    uint32_t Seek(std::string_view text) const {
        const uint32_t hash = FoldedHash(text);
        if (fIndexUsable) __builtin_prefetch(&slots[hash & mask]);
        return hash;
    }
    void Approach(uint32_t hash) const {
        if (!fIndexUsable) return;
        const Slot& slot = slots[hash & mask];
        if (slot.record) __builtin_prefetch(keys.data() + slot.record - 1);
    }
    std::string_view Look(std::string_view text, uint32_t hash) const;

    enum class Overrun { kNone, kLength, kWork };
    // Set once a pattern result would have passed kMaxPatternText, or the repeats
    // of one text kPatternWorkLimit steps; that text's translation stopped short.
    Overrun OverLimit() const { return overLimit; }
    // The steps (as kPatternWorkLimit counts them) the repeats of the last text took.
    size_t RepeatSteps() const { return repeatSteps; }

private:
    std::string_view TranslateExact(std::string_view text);
    std::string_view TranslateSubstrings(std::string_view text);
    std::string_view TranslatePattern(std::string_view text);
    std::string_view RepeatPatterns(std::string_view text);
    void BuildIndex();
    void BuildPairs();

    TranslateMode mode;
    long long repeatCount;
    Overrun overLimit = Overrun::kNone;
    bool fPlainReplacements = true;
    size_t repeatSteps = 0;

    std::vector<TranslationEntry> entries;
    std::string buffer;
    std::string scratch;
    std::string cycleStart;

    // Exact mode: open addressing over the distinct folded search texts. A slot
    // holds the hash of its key and 1 + the offset of its record in keys: the
    // key's length, the replace text's length (two uint32_t), the folded key and
    // the replace text of the first entry with that key.
    struct Slot {
        uint32_t hash;
        uint32_t record;
    };
    bool fIndexBuilt = false;
    bool fIndexUsable = false;
    std::vector<Slot> slots;
    std::string keys;
    uint32_t mask = 0;

    // Substring modes: each entry's first two search bytes, hashed, so that an
    // entry whose start is nowhere in the text is passed over unsearched.
    bool fPairsBuilt = false;
    std::vector<uint16_t> entryPairs;
    // The generation of the text that last held each hashed pair (or byte).
    std::vector<uint32_t> pairMarks;
    uint32_t pairGeneration = 0;
    void MarkPairs(std::string_view text);
    bool MayHold(uint16_t key) const;
};
