// Every form of the searches over input text against a plain byte loop. The
// first bytes pick where the search starts, how many TABs it may take, how many
// it has already and how the text is aligned; the rest is the text, behind which
// come 64 readable bytes full of the bytes searched for, which must not count.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tabscan.h"

namespace {

constexpr size_t kNone = SIZE_MAX;

void Fail(const char* pForm, const char* pWhat, size_t start, size_t limit, size_t maxTabs, size_t given) {
    fprintf(stderr, "%s: %s (start %zu, limit %zu, maxTabs %zu, count %zu)\n", pForm, pWhat, start, limit, maxTabs,
            given);
    abort();
}

void CheckTabScan(const char* pForm, TabScan pScan, const char* pBase, size_t start, size_t limit, size_t maxTabs,
                  size_t given) {
    std::vector<size_t> expected(maxTabs, kNone);
    size_t expectedCount = given, expectedLf = kNone;
    for (size_t i = start; i < limit; ++i) {
        if (pBase[i] == '\n') {
            expectedLf = i;
            break;
        }
        if (pBase[i] == '\t' && expectedCount < maxTabs) expected[expectedCount++] = i;
    }
    std::vector<size_t> tabs(maxTabs + 1, kNone);
    size_t count = given, lf = kNone;
    const size_t stop = pScan(pBase, start, limit, tabs.data(), maxTabs, count, lf);
    if (count != expectedCount) Fail(pForm, "TAB count", start, limit, maxTabs, given);
    for (size_t k = given; k < count; ++k)
        if (tabs[k] != expected[k]) Fail(pForm, "TAB offset", start, limit, maxTabs, given);
    if (tabs[maxTabs] != kNone) Fail(pForm, "TAB past maxTabs", start, limit, maxTabs, given);
    if (lf != kNone) {
        if (lf != expectedLf) Fail(pForm, "LF offset", start, limit, maxTabs, given);
    } else {
        // No LF found: the whole range was searched, however many TABs were wanted.
        if (expectedLf != kNone) Fail(pForm, "LF missed", start, limit, maxTabs, given);
        if (stop != limit) Fail(pForm, "end of search", start, limit, maxTabs, given);
    }
}

void CheckLineEndScan(const char* pForm, LineEndScan pScan, const char* pBase, size_t start, size_t limit) {
    size_t expected = start;
    while (expected < limit && pBase[expected] != '\n') ++expected;
    if (pScan(pBase, start, limit) != expected) Fail(pForm, "line end", start, limit, 0, 0);
}

// pScan finds the first of bytes in pText; what names the search.
void CheckByteSearch(const char* pForm, const char* pWhat, SpecialScan pScan, const std::string& bytes,
                     const char* pText, size_t length) {
    size_t expected = length;
    for (size_t i = 0; i < length && expected == length; ++i)
        if (bytes.find(pText[i]) != std::string::npos) expected = i;
    if (pScan(pText, length) != expected) Fail(pForm, pWhat, 0, length, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    if (size < 4) return 0;
    const size_t length = size - 4;
    const size_t align = pData[3] % 64;
    std::vector<char> storage(align + length + 64);
    char* pText = storage.data() + align;
    std::memcpy(pText, pData + 4, length);
    for (size_t k = 0; k < 64; ++k) pText[length + k] = "\n\t\r\x1a"[k % 4];

    const size_t start = length ? pData[0] % (length + 1) : 0;
    const size_t maxTabs = pData[1] % 130;
    const size_t given = maxTabs ? pData[2] % maxTabs : 0;
    for (const ScanForm& form : ScanForms()) {
        if (form.pTabs) CheckTabScan(form.pName, form.pTabs, pText, start, length, maxTabs, given);
        if (form.pLineEnd) CheckLineEndScan(form.pName, form.pLineEnd, pText, start, length);
        if (form.pSpecial)
            CheckByteSearch(form.pName, "special byte", form.pSpecial, std::string("\r\x1a\0", 3), pText + start,
                            length - start);
        if (form.pMarkup)
            CheckByteSearch(form.pName, "markup byte", form.pMarkup, "&<>", pText + start, length - start);
    }
    // FindTabs reads nothing past the record: here, a record ends at the first LF.
    size_t recordEnd = start;
    while (recordEnd < length && pText[recordEnd] != '\n') ++recordEnd;
    std::vector<char> record(pText + start, pText + recordEnd);
    std::vector<size_t> tabs(maxTabs + 1);
    const size_t found = FindTabs(record.data(), record.size(), tabs.data(), maxTabs);
    size_t expected = 0;
    for (size_t i = 0; i < record.size() && expected < maxTabs; ++i)
        if (record[i] == '\t' && tabs[expected++] != i) Fail("FindTabs", "TAB offset", start, recordEnd, maxTabs, 0);
    if (found != expected) Fail("FindTabs", "TAB count", start, recordEnd, maxTabs, 0);
    return 0;
}
