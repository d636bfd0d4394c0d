// The translation engine: exact, substring, whole-word and wildcard pattern
// translation of one text by an ordered table of search and replace texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bytes of the line buffer, terminating NUL included: substring replacement never
// lets a text reach this many characters.
constexpr size_t kBufferCapacity = 10002;
// Stars of a pattern that record what they matched.
constexpr int kMaxCaptures = 20;
// A pattern replacement whose result would be longer than this is not made.
constexpr size_t kMaxPatternText = size_t{1} << 20;
// Characters that repeated pattern replacements may build for one text, each
// step counting kPatternStepCost besides; past this the repetition of that text
// stops. Enough to grow or shrink a text one character at a time across the
// whole line length.
constexpr size_t kPatternWorkLimit = size_t{1} << 28;
constexpr size_t kPatternStepCost = 64;

struct Capture {
    size_t offset;
    size_t length;
};

// Matches the whole text against a pattern of literal segments, ? and *.
// Case of a-z is ignored. Records up to kMaxCaptures captures, one per star.
bool MatchPattern(std::string_view text, std::string_view pattern, Capture* captures, int& captureCount);

enum class PatternResult { kNoMatch, kReplaced, kTooLong };

// When buffer matches pattern, rebuilds it from replace (*, \0-\9, \*, \\) and
// returns kReplaced; otherwise leaves it unchanged. scratch is working storage.
// A result longer than kMaxPatternText is not made: kTooLong, buffer unchanged.
PatternResult PatternReplace(std::string& buffer, std::string_view pattern, std::string_view replace,
                             std::string& scratch);

// Replaces every occurrence of search in buffer, left to right, never letting the
// text reach capacity characters; with wholeWord only occurrences standing as
// whole words (when search begins or ends with a letter or digit).
void ReplaceAll(std::string& buffer, size_t capacity, std::string_view search, std::string_view replace, bool wholeWord,
                std::string& scratch);

struct TranslationEntry {
    std::string_view search;
    std::string_view replace;
};

// Translates texts by a table whose order is the order of precedence.
class Translator {
public:
    Translator(bool substring, bool pattern, bool wholeWord, int repeatCount);

    // Appends an entry; the texts must outlive the translator.
    void Add(std::string_view search, std::string_view replace);
    size_t Entries() const { return entries.size(); }

    // Exact mode looks the text up in an index on the case-folded search texts;
    // off, it walks the table. Both give the same entry.
    void UseIndex(bool on) { useIndex = on; }

    // The translation of text, valid until the next call.
    std::string_view Translate(std::string_view text);
    // True once a pattern result would have passed kMaxPatternText or the repeats
    // of a text kPatternWorkLimit; that text's translation stopped short.
    bool OverLimit() const { return overLimit; }

private:
    std::string_view TranslateExact(std::string_view text);
    std::string_view TranslatePattern(std::string_view text);
    void BuildIndex();

    bool substring;
    bool pattern;
    bool wholeWord;
    int repeatCount;
    bool useIndex = true;
    bool overLimit = false;

    std::vector<TranslationEntry> entries;
    std::string buffer;
    std::string scratch;
    std::string cycleStart;

    // Open addressing over the folded search texts: slot holds entry index + 1.
    bool indexBuilt = false;
    std::vector<uint32_t> slots;
    std::vector<uint64_t> hashes;
    uint64_t mask = 0;
};
