#include "cellformat.h"

#include <climits>
#include <cstring>

void SubstituteQuotes(std::string& format) {
    size_t at = 0;
    while ((at = format.find("%q", at)) != std::string::npos) format.replace(at, 2, 1, '"');
}

namespace {
// Reads decimal digits; false when the value exceeds INT_MAX.
bool ReadNumber(const char*& p, size_t& value) {
    value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + static_cast<size_t>(*p++ - '0');
        if (value > static_cast<size_t>(INT_MAX)) return false;
    }
    return true;
}

void PutSpaces(TextWriter& out, size_t count) {
    static const char spaces[] =
        "                                                                "
        "                                                                ";
    constexpr size_t block = sizeof spaces - 1;
    while (count && !out.Failed()) {
        size_t take = count < block ? count : block;
        out.PutPlain(spaces, take);
        count -= take;
    }
}
}  // namespace

bool CellFormat::Parse(const std::string& format) {
    pieces.clear();
    int conversions = 0;
    Piece piece;
    const char* p = format.c_str();
    while (*p) {
        if (*p != '%') {
            piece.literal += *p++;
            continue;
        }
        ++p;
        if (*p == '%') {
            piece.literal += *p++;
            continue;
        }
        while (*p && std::strchr("-+ #0", *p)) {
            if (*p == '-') piece.fLeft = true;
            ++p;
        }
        if (!ReadNumber(p, piece.width)) return false;
        if (*p == '.') {
            ++p;
            piece.fPrecision = true;
            if (!ReadNumber(p, piece.precision)) return false;
        }
        if (*p != 's' || ++conversions > kMaxConversions) return false;
        ++p;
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

void CellFormat::Write(TextWriter& out, const char* text, size_t length) const {
    for (const Piece& piece : pieces) {
        if (piece.fLiteralLf)
            out.Put(piece.literal);
        else
            out.PutPlain(piece.literal.data(), piece.literal.size());
        if (!piece.fConversion) continue;
        size_t n = piece.fPrecision && piece.precision < length ? piece.precision : length;
        size_t pad = piece.width > n ? piece.width - n : 0;
        if (!piece.fLeft) PutSpaces(out, pad);
        out.PutPlain(text, n);
        if (piece.fLeft) PutSpaces(out, pad);
    }
}
