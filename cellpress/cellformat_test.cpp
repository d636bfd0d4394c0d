/*
 * Checks CellFormat against expected bytes for valid formats, checks that formats outside its
 * contract are rejected, and tests %q substitution. Apply runs every valid case through Write.
 * When the format is Direct, it also runs the case through Length and WriteTo, so both output
 * paths must give the same bytes.
 */
#include "cellformat.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string Apply(const std::string& format, const std::string& text) {
    CellFormat cellFormat;
    EXPECT_TRUE(cellFormat.Parse(format)) << format;
    std::ostringstream sink;
    {
        // The writer lives in its own block so that it is gone before sink is read.
        TextWriter out(sink);
        cellFormat.Write(out, text.data(), text.size());
    }
    if (cellFormat.Direct()) {
        // The direct form writes the same bytes.
        std::string padded = text + std::string(16, '\0');
        std::string direct(cellFormat.Length(text.size()) + 16, '\0');
        const char* pEnd = cellFormat.WriteTo(&direct[0], padded.data(), text.size());
        // Only bytes up to the returned end are compared; the spare bytes after it are ignored.
        EXPECT_EQ(std::string(direct.data(), static_cast<size_t>(pEnd - direct.data())), sink.str()) << format;
    }
    return sink.str();
}

// Widths and precisions count bytes, and %.s takes an empty precision as zero. %4096s is the
// widest Direct format, while %-4097s runs only through Write.
TEST(CellFormat, StringConversions) {
    const struct {
        const char* pFormat;
        const char* pText;
        std::string result;
    } cases[] = {
        {"[%s]", "b", "[b]"},
        {"%s-%s", "ab", "ab-ab"},
        {"%s%s%s%s", "x", "xxxx"},
        {"%-5s|", "ab", "ab   |"},
        {"%5s|", "ab", "   ab|"},
        {"%.1s", "ab", "a"},
        {"%.s|", "ab", "|"},
        {"%.0s|", "ab", "|"},
        {"%5.1s|", "ab", "    a|"},
        {"%-5.3s|", "abcdef", "abc  |"},
        {"%1s", "abc", "abc"},
        {"%.10s", "abc", "abc"},
        {"%05s", "ab", "   ab"},
        {"%-05s|", "ab", "ab   |"},
        {"%+ #s", "ab", "ab"},
        {"%0-3s|", "a", "a  |"},
        {"%%%s", "5", "%5"},
        {"100%%", "x", "100%"},
        {"fixed", "x", "fixed"},
        {"", "x", ""},
        {"%3s", "\xe9\xe9", " \xe9\xe9"},  // widths count bytes
        {"a\nb%s", "x", "a\r\nbx"},
        {"<%-20s|%17.2s>", "abcdef", "<abcdef              |               ab>"},
        {"%4096s", "x", std::string(4095, ' ') + "x"},  // the widest the direct form writes
        {"%-4097s", "x", "x" + std::string(4096, ' ')},
    };
    for (const auto& c : cases) EXPECT_EQ(Apply(c.pFormat, c.pText), c.result) << c.pFormat;
}

TEST(CellFormat, RejectsFormatsOutsideTheContract) {
    // Each format breaks one rule: another conversion letter, a length modifier, a star, a lone %,
    // five conversions, a bound past INT_MAX, or %5% where only s may follow the width.
    for (const char* pFormat : {"%d",
                                "%c",
                                "%x",
                                "%n",
                                "%p",
                                "%f",
                                "%ls",
                                "%hs",
                                "%zs",
                                "%*s",
                                "%.*s",
                                "%-*.*s",
                                "%",
                                "abc%",
                                "%5",
                                "%.",
                                "%-",
                                "%s%s%s%s%s",
                                "%s%%%s%%%s%%%s%s",
                                "%\"",
                                "%S",
                                "%1$s",
                                "%5%",
                                "%99999999999s",
                                "%.2147483648s",
                                "%2147483648s"}) {
        CellFormat cellFormat;
        EXPECT_FALSE(cellFormat.Parse(pFormat)) << pFormat;
    }
    CellFormat cellFormat;
    // Both bounds at exactly INT_MAX are still accepted.
    EXPECT_TRUE(cellFormat.Parse("%2147483647.2147483647s"));
}

TEST(CellFormat, WideConversionIsWrittenWhole) {
    std::string text(9000, 'x');
    // Three copies of 9000 bytes plus one field padded to 30000, which adds 21000 spaces. A width
    // past kDirectWidth sends the format through Write alone.
    std::string out = Apply("%s%s%s%-30000s|", text);
    EXPECT_EQ(out, text + text + text + text + std::string(21000, ' ') + "|");
}

TEST(CellFormat, QuoteSubstitution) {
    const struct {
        const char* pBefore;
        const char* pAfter;
    } cases[] = {
        {"%q%s%q", "\"%s\""}, {"%q%q", "\"\""}, {"%%q", "%\""}, {"%%%q", "%%\""},
        {"q%", "q%"},         {"%", "%"},       {"%qq", "\"q"}, {"", ""},
    };
    for (const auto& c : cases) {
        std::string format = c.pBefore;
        SubstituteQuotes(format);
        EXPECT_EQ(format, c.pAfter) << c.pBefore;
    }
}

}  // namespace
