/*
 * Splits a printf-like format into pieces, each a literal followed by an optional %s conversion
 * with its left flag, width and precision, and writes a text through them. Parse must run first;
 * it also sums the literal bytes and decides Direct. Write puts each piece into a TextWriter and
 * stops padding once the writer has failed. When Direct, Length and WriteTo write the whole result
 * into caller memory instead, and must give the same bytes as Write.
 */
#include "cellformat.h"

#include <climits>
#include <cstring>

#include "kestoline.h"

void SubstituteQuotes(std::string& format) {
    // Each search restarts at the quote just written, which cannot begin a new %q: %qq becomes a
    // quote followed by q.
    size_t at = 0;
    while ((at = format.find("%q", at)) != std::string::npos) format.replace(at, 2, 1, '"');
}

namespace {
// Reads a width or precision; false when it exceeds INT_MAX.
bool ReadBound(const char*& pCur, size_t& value) {
    const int64_t digits = ReadDigits(pCur);
    // value is set even when the bound is refused; Parse then returns false and drops the piece.
    value = static_cast<size_t>(digits);
    return digits <= INT_MAX;
}

// Returns the spaces put, fewer than count once a write failed.
size_t PutSpaces(TextWriter& out, size_t count) {
    size_t put = 0;
    static const char kSpaces[] =
        "                                                                "
        "                                                                ";
    // Spaces go in blocks of kBlock, so a width near INT_MAX checks for a failed writer once per
    // block instead of writing it all out.
    constexpr size_t kBlock = sizeof kSpaces - 1;
    while (count && !out.Failed()) {
        size_t take = count < kBlock ? count : kBlock;
        out.PutPlain(kSpaces, take);
        count -= take;
        put += take;
    }
    return put;
}
}  // namespace

bool CellFormat::Parse(const std::string& format) {
    pieces.clear();
    int conversions = 0;
    Piece piece;
    const char* pCur = format.c_str();
    while (*pCur) {
        if (*pCur != '%') {
            piece.literal += *pCur++;
            continue;
        }
        ++pCur;
        if (*pCur == '%') {
            piece.literal += *pCur++;
            continue;
        }
        // The *pCur test is needed because strchr also matches the terminating NUL. Every flag but
        // '-' is accepted and ignored, so %05s pads with spaces.
        while (*pCur && std::strchr("-+ #0", *pCur)) {
            if (*pCur == '-') piece.fLeft = true;
            ++pCur;
        }
        if (!ReadBound(pCur, piece.width)) return false;
        if (*pCur == '.') {
            ++pCur;
            piece.fPrecision = true;
            if (!ReadBound(pCur, piece.precision)) return false;
        }
        // A trailing % or %5 reaches this test on the NUL and fails; conversions is counted only
        // when the letter is s.
        if (*pCur != 's' || ++conversions > kMaxConversions) return false;
        ++pCur;
        piece.fConversion = true;
        piece.fLiteralLf = piece.literal.find('\n') != std::string::npos;
        pieces.push_back(piece);
        piece = Piece();
    }
    if (!piece.literal.empty()) {
        piece.fLiteralLf = piece.literal.find('\n') != std::string::npos;
        pieces.push_back(piece);
    }
    fDirect = true;
    literalLength = 0;
    for (const Piece& p : pieces) {
        if (p.fLiteralLf || p.width > kDirectWidth) fDirect = false;
        literalLength += p.literal.size();
    }
    return true;
}

size_t CellFormat::Length(size_t length) const {
    size_t total = literalLength;
    for (const Piece& piece : pieces) {
        if (!piece.fConversion) continue;
        // Example: %5.1s| with ab takes n = 1 and counts width 5, then adds the literal | for 6
        // bytes.
        const size_t n = piece.fPrecision && piece.precision < length ? piece.precision : length;
        total += piece.width > n ? piece.width : n;
    }
    return total;
}

char* CellFormat::WriteTo(char* pOut, const char* pText, size_t length) const {
    static const char kSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // Spaces in blocks of 16, which may write up to 15 bytes on.
    auto putSpaces = [&pOut](size_t count) {
        // A pad of 17 copies 32 bytes but advances pOut by only 17; the next write covers the
        // extra bytes, which is why callers leave 16 spare. A pad of 0 copies nothing.
        for (size_t done = 0; done < count; done += 16) std::memcpy(pOut + done, kSpaces, 16);
        pOut += count;
    };
    for (const Piece& piece : pieces) {
        CopyBytes(pOut, piece.literal.data(), piece.literal.size());
        pOut += piece.literal.size();
        if (!piece.fConversion) continue;
        const size_t n = piece.fPrecision && piece.precision < length ? piece.precision : length;
        const size_t pad = piece.width > n ? piece.width - n : 0;
        if (!piece.fLeft) putSpaces(pad);
        pOut = CopyInBlocks(pOut, pText, n);
        if (piece.fLeft) putSpaces(pad);
    }
    return pOut;
}

size_t CellFormat::Write(TextWriter& out, const char* pText, size_t length) const {
    size_t padding = 0;
    for (const Piece& piece : pieces) {
        // Put is used only for literals holding a line feed; the tests expect those written as CR
        // LF.
        if (piece.fLiteralLf)
            out.Put(piece.literal);
        else
            out.PutPlain(piece.literal.data(), piece.literal.size());
        if (!piece.fConversion) continue;
        size_t n = piece.fPrecision && piece.precision < length ? piece.precision : length;
        size_t pad = piece.width > n ? piece.width - n : 0;
        if (!piece.fLeft) padding += PutSpaces(out, pad);
        out.PutPlain(pText, n);
        if (piece.fLeft) padding += PutSpaces(out, pad);
    }
    return padding;
}
