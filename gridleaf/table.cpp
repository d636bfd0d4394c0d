#include "table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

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
            const char* piece;
            size_t length;
            if (!rTool.ReadPiece(piece, length)) return count;
            pLookAhead->Set(piece, length);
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

void PutCellStart(TextWriter& out, char cellLetter) {
    const char tag[4] = {'<', 'T', cellLetter, '>'};
    out.PutPlain(tag, sizeof tag);
}

void PutEscaped(TextWriter& out, const char* text, size_t length) {
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        // Field texts hold no NUL, so the scan stops at a special byte or the end.
        size_t run = std::strcspn(p, "&<>");
        out.PutPlain(p, run);
        p += run;
        if (p >= end) break;
        switch (*p) {
            case '&':
                out.PutPlain("&amp;", 5);
                break;
            case '<':
                out.PutPlain("&lt;", 4);
                break;
            default:
                out.PutPlain("&gt;", 4);
                break;
        }
        ++p;
    }
}

}  // namespace

void WriteRow(TextWriter& out, const RowSettings& settings, const KestoLine& line, char cellLetter, int joinField,
              long long rowSpan) {
    out.NewLine();
    if (settings.fAlign) {
        out.PutPlain("<TR VALIGN=", 11);
        out.Put(settings.align);
        out.PutPlain(">", 1);
    } else {
        out.PutPlain("<TR>", 4);
    }
    out.NewLine();

    const char cellEnd[5] = {'<', '/', 'T', cellLetter, '>'};
    int fields = line.Fields();
    for (int i = 1; i <= fields; ++i) {
        if (i == joinField && rowSpan != 1) {
            if (rowSpan == 0) continue;
            char tag[48];
            int n = std::snprintf(tag, sizeof tag, "<T%c ROWSPAN=%lld>", cellLetter, rowSpan);
            out.PutPlain(tag, static_cast<size_t>(n));
        } else {
            PutCellStart(out, cellLetter);
        }
        const char* text = line.Field(i);
        size_t length = line.FieldLength(i);
        if (length == 0) {
            out.PutPlain("&nbsp;", 6);
        } else {
            bool fAnchor = i == settings.anchorField && !std::strpbrk(text, "\"<>#");
            if (fAnchor) {
                out.PutPlain("<A NAME=\"", 9);
                out.PutPlain(text, length);
                out.PutPlain("\">", 2);
            }
            if (settings.fMarkup)
                out.PutPlain(text, length);
            else
                PutEscaped(out, text, length);
            if (fAnchor) out.PutPlain("</A>", 4);
        }
        out.PutPlain(cellEnd, sizeof cellEnd);
        out.NewLine();
    }
    out.PutPlain("</TR>", 5);
    out.NewLine();
}

void WriteGroup(TextWriter& out, const RowSettings& settings, int joinField, GroupReader& group, long long count) {
    WriteRow(out, settings, group.First(), 'D', joinField, count);
    group.ForEachLater([&](const KestoLine& line) { WriteRow(out, settings, line, 'D', joinField, 0); });
}
