#include "table.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {
constexpr size_t kFirstBlock = 1 << 16;
constexpr size_t kLargestBlock = 1 << 24;
}  // namespace

void RecordStore::Append(const KestoLine& line) {
    size_t need = line.TextLength() + 1;
    if (blocks.empty() || blocks.back().size - blocks.back().used < need) {
        size_t size = blocks.empty() ? kFirstBlock : std::min(blocks.back().size * 2, kLargestBlock);
        size = std::max(size, need);
        blocks.push_back(Block{std::unique_ptr<char[]>(new char[size]), size, 0});
    }
    Block& block = blocks.back();
    char* text = block.data.get() + block.used;
    line.Text(text);
    text[need - 1] = '\n';
    block.used += need;
}

void RecordStore::Clear() {
    if (blocks.size() > 1) blocks.resize(1);
    if (!blocks.empty()) blocks.front().used = 0;
}

long long GroupReader::ReadGroup(int joinField) {
    later.Clear();
    long long count = 0;
    for (;;) {
        if (!fLookAhead) {
            const char* record;
            size_t length;
            if (!rTool.ReadRecord(record, length)) return count;
            pLookAhead->Set(record, length);
            fLookAhead = true;
        }
        if (count == 0) {
            std::swap(pFirst, pLookAhead);
            pLast = pFirst;
        } else {
            if (joinField == 0 || !EqualsFolded(pLast->Field(joinField), pLookAhead->Field(joinField))) return count;
            later.Append(*pLookAhead);
            KestoLine* pFree = pLast == pFirst ? OtherSlot(pFirst, pLookAhead) : pLast;
            pLast = pLookAhead;
            pLookAhead = pFree;
        }
        fLookAhead = false;
        ++count;
    }
}

namespace {

// Row text is built in one buffer and handed to the writer whole.
template <size_t N>
inline char* Append(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

inline char* Append(char* p, const char* text, size_t length) {
    std::memcpy(p, text, length);
    return p + length;
}

// True when one of the eight bytes of word is '&', '<' or '>'.
inline bool HasSpecial(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    auto hasZero = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    return hasZero(word ^ (kOnes * '&')) | hasZero(word ^ (kOnes * '<')) | hasZero(word ^ (kOnes * '>'));
}

// Escapes text behind p; up to 7 bytes past the result may be written.
inline char* AppendEscaped(char* p, const char* text, size_t length) {
    if (length < 8) {
        const uint64_t word = LoadBytes(text, length);
        if (!HasSpecial(word)) {
            std::memcpy(p, &word, 8);
            return p + length;
        }
    }
    const char* end = text + length;
    // Eight bytes at a time while none needs escaping.
    bool fClean = true;
    while (end - text >= 8) {
        uint64_t word;
        std::memcpy(&word, text, 8);
        if (HasSpecial(word)) {
            fClean = false;
            break;
        }
        std::memcpy(p, &word, 8);
        p += 8;
        text += 8;
    }
    // A clean text of eight bytes or more ends with its last eight bytes, which
    // overlap bytes already copied unchanged.
    size_t rest = static_cast<size_t>(end - text);
    if (fClean && rest > 0 && length >= 8) {
        uint64_t word;
        std::memcpy(&word, end - 8, 8);
        if (!HasSpecial(word)) {
            std::memcpy(p - (8 - rest), &word, 8);
            return p + rest;
        }
    }
    for (; text < end; ++text) {
        switch (*text) {
            case '&':
                p = Append(p, "&amp;");
                break;
            case '<':
                p = Append(p, "&lt;");
                break;
            case '>':
                p = Append(p, "&gt;");
                break;
            default:
                *p++ = *text;
                break;
        }
    }
    return p;
}

}  // namespace

void WriteRow(TextWriter& out, const RowSettings& settings, const KestoLine& line, char cellLetter, int joinField,
              long long rowSpan) {
    // The row is built whole, its line ends already CR LF, in room for the longest
    // text it can take: every byte escaped (5 bytes) or also in an anchor name,
    // and the tags of every cell.
    const int fields = line.Fields();
    const size_t most = 32 + settings.align.size() + 64 * static_cast<size_t>(fields) + 6 * line.TextLength();
    static thread_local std::vector<char> buffer;
    if (buffer.size() < most) buffer.resize(most);
    char* const start = buffer.data();
    char* p = start;

    p = Append(p, "\r\n");
    if (settings.fAlign) {
        p = Append(p, "<TR VALIGN=");
        p = Append(p, settings.align.data(), settings.align.size());
        p = Append(p, ">\r\n");
    } else {
        p = Append(p, "<TR>\r\n");
    }
    for (int i = 1; i <= fields; ++i) {
        if (i == joinField && rowSpan != 1) {
            if (rowSpan == 0) continue;
            p += std::snprintf(p, 48, "<T%c ROWSPAN=%lld>", cellLetter, rowSpan);
        } else {
            p = Append(p, "<T");
            *p++ = cellLetter;
            *p++ = '>';
        }
        const char* text = line.Field(i);
        size_t length = line.FieldLength(i);
        if (length == 0) {
            p = Append(p, "&nbsp;");
        } else {
            bool fAnchor = i == settings.anchorField && !std::strpbrk(text, "\"<>#");
            if (fAnchor) {
                p = Append(p, "<A NAME=\"");
                p = Append(p, text, length);
                p = Append(p, "\">");
            }
            p = settings.fMarkup ? Append(p, text, length) : AppendEscaped(p, text, length);
            if (fAnchor) p = Append(p, "</A>");
        }
        p = Append(p, "</T");
        *p++ = cellLetter;
        p = Append(p, ">\r\n");
    }
    p = Append(p, "</TR>\r\n");
    out.PutPlain(start, static_cast<size_t>(p - start));
}

void WriteGroup(TextWriter& out, const RowSettings& settings, int joinField, GroupReader& group, long long count) {
    WriteRow(out, settings, group.First(), 'D', joinField, count);
    group.ForEachLater([&](const KestoLine& line) { WriteRow(out, settings, line, 'D', joinField, 0); });
}
