// Wildcard patterns: * takes any run of characters, the empty one included, ?
// any one character, and every other character one equal to it ignoring the case
// of a-z. ROWHOUND's /P criteria and WORDMILL's pattern mode share this matcher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// What one star of a pattern matched: offset and length in the text.
struct Capture {
    size_t offset;
    size_t length;
};

// Steps spent so far against a limit.
struct WorkMeter {
    size_t used = 0;
    size_t limit = SIZE_MAX;
    bool Over() const { return used > limit; }
};

// True when the whole text matches the pattern. The match runs once from left to
// right and never backtracks: the leading segment is compared from the start of
// the text, each segment between two stars goes to its leftmost place, and the
// final segment has to end where the text ends.
bool WildcardMatch(std::string_view text, std::string_view pattern);

// As WildcardMatch, with what WORDMILL adds to the same rule: what each of the
// first maxCaptures stars matched goes to captures (captureCount: how many), and
// with a meter the characters compared are added to it and the match gives up
// (false) once it is over its limit. ROWHOUND tests each field once against a
// pattern of the command line and keeps neither.
bool WildcardMatch(std::string_view text, std::string_view pattern, Capture* pCaptures, int maxCaptures,
                   int& captureCount, WorkMeter* pMeter = nullptr);
