#include "table.h"

#include <cstdio>
#include <cstring>

LinePool::~LinePool() {
    while (pSpare) {
        KestoLine* p = pSpare;
        pSpare = p->pNext;
        delete p;
    }
}

KestoLine* LinePool::Take() {
    if (!pSpare) return new KestoLine;
    KestoLine* p = pSpare;
    pSpare = p->pNext;
    --spares;
    p->pNext = nullptr;
    return p;
}

void LinePool::Give(KestoLine* pLine) {
    if (!pLine) return;
    if (spares >= kMaxSpare) {
        delete pLine;
        return;
    }
    pLine->pNext = pSpare;
    pSpare = pLine;
    ++spares;
}

void LinePool::GiveChain(KestoLine* pFirst) {
    while (pFirst) {
        KestoLine* pNext = pFirst->pNext;
        Give(pFirst);
        pFirst = pNext;
    }
}

GroupReader::~GroupReader() { pool.Give(pLookAhead); }

long long GroupReader::ReadGroup(int joinField, KestoLine*& pFirst) {
    long long count = 0;
    KestoLine* pLast = nullptr;
    pFirst = nullptr;
    for (;;) {
        if (!pLookAhead) {
            const char* piece;
            size_t length;
            if (!tool.ReadPiece(piece, length)) return count;
            pLookAhead = pool.Take();
            pLookAhead->Set(piece, length);
        }
        if (pLast) {
            if (joinField == 0) return count;
            if (!EqualsFolded(pLast->Field(joinField), pLookAhead->Field(joinField))) return count;
        }
        if (pLast)
            pLast->pNext = pLookAhead;
        else
            pFirst = pLookAhead;
        pLast = pLookAhead;
        pLast->pNext = nullptr;
        pLookAhead = nullptr;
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

void WriteGroup(TextWriter& out, const RowSettings& settings, int joinField, KestoLine* pFirst, long long count,
                LinePool& pool) {
    long long rowSpan = count;
    while (pFirst) {
        WriteRow(out, settings, *pFirst, 'D', joinField, rowSpan);
        rowSpan = 0;
        KestoLine* pNext = pFirst->pNext;
        pool.Give(pFirst);
        pFirst = pNext;
    }
}
