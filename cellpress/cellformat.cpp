#include "cellformat.h"

#include <climits>
#include <cstring>

void SubstituteQuotes(std::string& format) {
    size_t at = 0;
    while ((at = format.find("%q", at)) != std::string::npos) format.replace(at, 2, 1, '"');
}

namespace {
// Reads decimal digits; false when the value exceeds INT_MAX.
bool ReadNumber(const char*& pCur, size_t& value) {
    value = 0;
    while (*pCur >= '0' && *pCur <= '9') {
        value = value * 10 + static_cast<size_t>(*pCur++ - '0');
        if (value > static_cast<size_t>(INT_MAX)) return false;
    }
    return true;
}

void PutSpaces(TextWriter& out, size_t count) {
    static const char kSpaces[] =
        "                                                                "
        "                                                                ";
    constexpr size_t kBlock = sizeof kSpaces - 1;
    while (count && !out.Failed()) {
        size_t take = count < kBlock ? count : kBlock;
        out.PutPlain(kSpaces, take);
        count -= take;
    }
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
        while (*pCur && std::strchr("-+ #0", *pCur)) {
            if (*pCur == '-') piece.fLeft = true;
            ++pCur;
        }
        if (!ReadNumber(pCur, piece.width)) return false;
        if (*pCur == '.') {
            ++pCur;
            piece.fPrecision = true;
            if (!ReadNumber(pCur, piece.precision)) return false;
        }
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
    return true;
}

void CellFormat::Write(TextWriter& out, const char* pText, size_t length) const {
    for (const Piece& piece : pieces) {
        if (piece.fLiteralLf)
            out.Put(piece.literal);
        else
            out.PutPlain(piece.literal.data(), piece.literal.size());
        if (!piece.fConversion) continue;
        size_t n = piece.fPrecision && piece.precision < length ? piece.precision : length;
        size_t pad = piece.width > n ? piece.width - n : 0;
        if (!piece.fLeft) PutSpaces(out, pad);
        out.PutPlain(pText, n);
        if (piece.fLeft) PutSpaces(out, pad);
    }
}
