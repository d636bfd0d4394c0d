/*
 * Tests RowWriter by rendering one row at a time into a string stream and comparing the text with
 * the HTML expected. Row sets up a TextWriter and a RowWriter with the same line ending, then
 * writes either a record held in a KestoLine or an empty row; Settings fills a RowSettings from
 * three arguments. Each case runs once for every escaping form Escapes lists, and once each with
 * CRLF and with LF line ends, so every form must produce the same bytes. Expected texts are
 * written with LF and passed through Crlf for the CRLF run.
 */
#include "table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scanforms.h"
#include "testing.h"

namespace {

std::string Row(const RowSettings& settings, const char* pText, char letter, int join, long long span,
                LineEnding ending = LineEnding::kCrLf) {
    std::ostringstream sink;
    {
        TextWriter out(sink);
        out.SetLineEnding(ending);
        // The RowWriter is given the writer's own ending, since its rows are built with those line
        // ends already in place.
        const RowWriter rows(settings, ending);
        if (pText) {
            // Kept in a KestoLine, which leaves the bytes behind the text readable.
            const KestoLine line(pText, std::strlen(pText));
            rows.Write(out, line.Cuts(), letter, join, span);
        } else {
            rows.WriteEmpty(out);
        }
    }
    return sink.str();
}

RowSettings Settings(bool fMarkup, const char* pAlign, int anchor) {
    RowSettings s;
    s.fMarkup = fMarkup;
    // Any non-null pAlign turns alignment on, even an empty one, which is why "" gives a start tag
    // of VALIGN= with nothing after it.
    s.fAlign = pAlign != nullptr;
    if (pAlign) s.align = pAlign;
    s.anchorField = anchor;
    return s;
}

struct RowCase {
    const char* pName;
    RowSettings settings;
    const char* pText;  // null: a never-set line
    char letter;
    int join;
    long long span;
    const char* pExpected;
};

// Escaping byte by byte, a form the writer has no inlined copy of.
char* EscapeBytes(char* pOut, const char* text, size_t length) {
    // Only &, < and > are replaced; every other byte is copied as it is, so a byte such as \xe9 or
    // a quote passes through unchanged, as the "markup escaped" case expects.
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        const char* pEntity = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : nullptr;
        if (pEntity) {
            std::memcpy(pOut, pEntity, std::strlen(pEntity));
            pOut += std::strlen(pEntity);
        } else {
            *pOut++ = c;
        }
    }
    return pOut;
}

// A search for markup that finds some at once in every record: each cell is
// escaped on its own.
size_t MarkupAtOnce(const char*, size_t) { return 0; }

struct EscapeForm {
    std::string name;
    EscapeScan pEscape;
    MarkupScan pMarkup;
};

// Every escaping form of the scan table this processor runs, with its search for
// markup; and EscapeBytes for every record.
std::vector<EscapeForm> Escapes() {
    std::vector<EscapeForm> escapes;
    for (const ScanForm& form : RunnableScanForms()) escapes.push_back({form.pName, form.pEscape, form.pMarkup});
    // Listed after the scan table's forms, so every case is also run through a form the writer can
    // only reach through its pEscape pointer.
    escapes.push_back({"bytes", EscapeBytes, MarkupAtOnce});
    return escapes;
}

TEST(RowWriter, RowsAndCells) {
    const RowSettings plain;
    const std::vector<RowCase> cases = {
        {"plain cells, empty cell, ampersand", plain, "Ann\t\tx&y", 'D', 0, 1,
         "\n<TR>\n<TD>Ann</TD>\n<TD>&nbsp;</TD>\n<TD>x&amp;y</TD>\n</TR>\n"},
        {"alignment and anchor", Settings(false, "TOP", 2), "7\tRome", 'D', 0, 1,
         "\n<TR VALIGN=TOP>\n<TD>7</TD>\n<TD><A NAME=\"Rome\">Rome</A></TD>\n</TR>\n"},
        {"empty alignment kept as given", Settings(false, "", 0), "a", 'D', 0, 1,
         "\n<TR VALIGN=>\n<TD>a</TD>\n</TR>\n"},
        {"alignment not changed in case", Settings(false, "top", 0), "a", 'D', 0, 1,
         "\n<TR VALIGN=top>\n<TD>a</TD>\n</TR>\n"},
        {"line ends in the alignment go out as the writer's", Settings(false, "TOP\nX", 0), "a", 'D', 0, 1,
         "\n<TR VALIGN=TOP\nX>\n<TD>a</TD>\n</TR>\n"},
        {"heading row", plain, "Name\tTown", 'H', 0, 1, "\n<TR>\n<TH>Name</TH>\n<TH>Town</TH>\n</TR>\n"},
        {"never-set title line", plain, nullptr, 'H', 0, 1, "\n<TR>\n</TR>\n"},
        {"empty line is one empty cell", plain, "", 'D', 0, 1, "\n<TR>\n<TD>&nbsp;</TD>\n</TR>\n"},
        {"markup escaped", plain, "<b>x</b> \"q\" \xe9", 'D', 0, 1,
         "\n<TR>\n<TD>&lt;b&gt;x&lt;/b&gt; \"q\" \xe9</TD>\n</TR>\n"},
        {"markup kept with /M", Settings(true, nullptr, 0), "<b>x&y</b>", 'D', 0, 1,
         "\n<TR>\n<TD><b>x&y</b></TD>\n</TR>\n"},
        {"join cell spans", plain, "Ann\tRome", 'D', 2, 3, "\n<TR>\n<TD>Ann</TD>\n<TD ROWSPAN=3>Rome</TD>\n</TR>\n"},
        {"join cell plain for one row", plain, "Ann\tRome", 'D', 2, 1, "\n<TR>\n<TD>Ann</TD>\n<TD>Rome</TD>\n</TR>\n"},
        {"join cell left out", plain, "Ann\tRome\tx", 'D', 2, 0, "\n<TR>\n<TD>Ann</TD>\n<TD>x</TD>\n</TR>\n"},
        {"join beyond last field writes no cell", plain, "Ann", 'D', 3, 2, "\n<TR>\n<TD>Ann</TD>\n</TR>\n"},
        {"negative join matches no cell", plain, "Ann\tRome", 'D', -1, 0,
         "\n<TR>\n<TD>Ann</TD>\n<TD>Rome</TD>\n</TR>\n"},
        {"empty spanning cell", plain, "\tx", 'D', 1, 2, "\n<TR>\n<TD ROWSPAN=2>&nbsp;</TD>\n<TD>x</TD>\n</TR>\n"},
        {"anchor name keeps ampersand", Settings(false, nullptr, 1), "a&b", 'D', 0, 1,
         "\n<TR>\n<TD><A NAME=\"a&b\">a&amp;b</A></TD>\n</TR>\n"},
        {"no anchor on empty cell", Settings(false, nullptr, 1), "", 'D', 0, 1, "\n<TR>\n<TD>&nbsp;</TD>\n</TR>\n"},
        {"anchor on heading cell", Settings(false, nullptr, 2), "Name\tTown", 'H', 0, 1,
         "\n<TR>\n<TH>Name</TH>\n<TH><A NAME=\"Town\">Town</A></TH>\n</TR>\n"},
    };
    for (const auto& [name, pEscape, pMarkup] : Escapes()) {
        // Each case is copied by value, so its settings can take this form's pointers without
        // changing the shared list.
        for (RowCase c : cases) {
            c.settings.pEscape = pEscape;
            c.settings.pMarkup = pMarkup;
            EXPECT_EQ(Row(c.settings, c.pText, c.letter, c.join, c.span), Crlf(c.pExpected)) << c.pName << ", " << name;
            // The same case with LF line ends compares directly against pExpected, which is
            // written with LF.
            EXPECT_EQ(Row(c.settings, c.pText, c.letter, c.join, c.span, LineEnding::kLf), c.pExpected)
                << c.pName << ", " << name << ", LF alone";
        }
    }
}

// With an anchor on field 1, a text containing a quote, <, > or # gets no A NAME; the cell is
// still written, escaped as usual, so "a<b" comes out as a&lt;b.
TEST(RowWriter, AnchorRefusedForQuoteAngleOrHash) {
    RowSettings anchored = Settings(false, nullptr, 1);
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"a\"b", "a\"b"}, {"a<b", "a&lt;b"}, {"a>b", "a&gt;b"}, {"a#b", "a#b"}};
    for (const auto& [pText, pShown] : cases) {
        EXPECT_EQ(Row(anchored, pText, 'D', 0, 1), Crlf(std::string("\n<TR>\n<TD>") + pShown + "</TD>\n</TR>\n"))
            << pText;
    }
}

TEST(RowWriter, LongFieldEscapedWhole) {
    // The field is 9000 bytes, far longer than one 8- or 16-byte step of any form.
    std::string text(9000, 'x');
    // Markup is placed at byte 0 and at byte 8999, the very last one. Both must be replaced, so
    // the expected text is &lt;, then 8998 x's, then &amp;.
    text[0] = '<';
    text[8999] = '&';
    std::string expected = "\n<TR>\n<TD>&lt;" + std::string(8998, 'x') + "&amp;</TD>\n</TR>\n";
    for (const auto& [name, pEscape, pMarkup] : Escapes()) {
        RowSettings settings;
        settings.pEscape = pEscape;
        settings.pMarkup = pMarkup;
        EXPECT_EQ(Row(settings, text.c_str(), 'D', 0, 1), Crlf(expected)) << name;
    }
}

}  // namespace
