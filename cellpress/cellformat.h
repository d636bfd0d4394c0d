// The formats CELLPRESS accepts: literal text, %% and at most four string
// conversions (%s with flags, a width and a precision written in digits).
// They are parsed once and applied by our own code, never by printf.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "textstream.h"

constexpr int kMaxConversions = 4;
// Widths up to this are written by CellFormat::WriteTo.
constexpr size_t kDirectWidth = 4096;

// Replaces every %q by a double quote, searching on from each quote written.
void SubstituteQuotes(std::string& format);

class CellFormat {
public:
    // Parses format (up to its first NUL); false when it holds anything but
    // literal text, %% and at most kMaxConversions string conversions.
    bool Parse(const std::string& format);

    // Writes the format with text given to every conversion. Returns the spaces of
    // padding put, which stop at the first block after a write failed.
    size_t Write(TextWriter& out, const char* pText, size_t length) const;

    // True when WriteTo can write the format: no literal holds a line feed and
    // no width is large.
    bool Direct() const { return fDirect; }
    // The bytes Write gives for a text of length bytes, when Direct.
    size_t Length(size_t length) const;
    // Writes what Write would to pOut, which has room for Length(length) + 16
    // bytes; up to 15 bytes past the text may be read. Returns the byte behind.
    char* WriteTo(char* pOut, const char* pText, size_t length) const;

private:
    struct Piece {
        std::string literal;  // text written before the conversion
        bool fLiteralLf = false;
        bool fConversion = false;
        bool fLeft = false;  // '-': pad on the right
        size_t width = 0;
        size_t precision = 0;  // bytes taken from the text, when fPrecision
        bool fPrecision = false;
    };
    std::vector<Piece> pieces;
    bool fDirect = false;
    size_t literalLength = 0;  // of all pieces together
};
