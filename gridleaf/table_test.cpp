#include "table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "testing.h"

namespace {

std::string Row(const RowSettings& settings, const char* pText, char letter, int join, long long span,
                LineEnding ending = LineEnding::kCrLf) {
    std::ostringstream sink;
    {
        TextWriter out(sink);
        out.SetLineEnding(ending);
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
    for (const RowCase& c : cases) {
        EXPECT_EQ(Row(c.settings, c.pText, c.letter, c.join, c.span), Crlf(c.pExpected)) << c.pName;
        EXPECT_EQ(Row(c.settings, c.pText, c.letter, c.join, c.span, LineEnding::kLf), c.pExpected)
            << c.pName << ", LF alone";
    }
}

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
    std::string text(9000, 'x');
    text[0] = '<';
    text[8999] = '&';
    std::string expected = "\n<TR>\n<TD>&lt;" + std::string(8998, 'x') + "&amp;</TD>\n</TR>\n";
    EXPECT_EQ(Row(RowSettings(), text.c_str(), 'D', 0, 1), Crlf(expected));
}

// Reads every group of the input; each group as its records' texts joined by '|'.
std::vector<std::string> Groups(const std::string& input, int join) {
    std::istringstream in(input);
    std::ostringstream out, err;
    Tool tool("TEST", in, out, err);
    GroupReader reader(tool);
    std::vector<std::string> groups;
    while (long long n = reader.ReadGroup(join)) {
        std::string text;
        long long seen = 0;
        reader.ForEach([&](const FieldCuts& record) {
            text += (seen ? "|" : "") + std::string(record.Text(), record.Length());
            ++seen;
        });
        EXPECT_EQ(seen, n);
        groups.push_back(text);
    }
    EXPECT_EQ(reader.ReadGroup(join), 0);
    return groups;
}

TEST(ReadGroup, GroupsOfEqualJoinValues) {
    using G = std::vector<std::string>;
    EXPECT_EQ(Groups("Ann\tRome\nBob\tROME\nCy\tOslo\n", 2), (G{"Ann\tRome|Bob\tROME", "Cy\tOslo"}));
    EXPECT_EQ(Groups("a\tx\nb\tx\nc\tx\n", 0), (G{"a\tx", "b\tx", "c\tx"}));
    // Empty join values and absent join fields compare equal.
    EXPECT_EQ(Groups("a\t\nb\nc\tz\n", 2), (G{"a\t|b", "c\tz"}));
    // A negative join number compares the first fields.
    EXPECT_EQ(Groups("k\t1\nK\t2\nm\t3", -4), (G{"k\t1|K\t2", "m\t3"}));
    // Only a-z fold: bytes above 127 must match exactly.
    EXPECT_EQ(Groups("\xe9\n\xc9\n\xe9\n", 1), (G{"\xe9", "\xc9", "\xe9"}));
    EXPECT_EQ(Groups("", 1), G{});
    // Each record is compared with the one before it, not with the first.
    EXPECT_EQ(Groups("1\ta\n2\ta\n3\tb\n4\tb\n5\tb\n6\ta\n", 2), (G{"1\ta|2\ta", "3\tb|4\tb|5\tb", "6\ta"}));
    // Empty records, records cut at NUL, and pieces of a long line keep their text.
    const std::string piece(10001, 'x');
    EXPECT_EQ(Groups(std::string("\n\nx\0y\nx\n", 8) + piece + "\n", 0), (G{"", "", "x", "x", piece, ""}));
    EXPECT_EQ(Groups(std::string("\n\nx\0y\nx\n", 8), -1), (G{"|", "x|x"}));
}

TEST(ReadGroup, LargeGroupsBetweenSmallOnes) {
    // Groups far larger than one storage block, each followed by small groups
    // that reuse the storage: every record comes back in order and unchanged.
    std::string input;
    std::vector<std::string> expected;
    for (int g = 0; g < 3; ++g) {
        std::string group;
        int records = g == 1 ? 5 : 40000;
        for (int i = 0; i < records; ++i) {
            std::string record = "k" + std::to_string(g) + "\t" + std::to_string(i) + std::string(i % 37, 'v');
            input += record + "\n";
            group += (i ? "|" : "") + record;
        }
        expected.push_back(group);
        input += "solo" + std::to_string(g) + "\n";
        expected.push_back("solo" + std::to_string(g));
    }
    EXPECT_EQ(Groups(input, 1), expected);
}

TEST(WriteGroup, FirstRowSpansTheGroup) {
    std::istringstream in("Ann\tRome\nBob\trome\t\nCy\tROME\nDee\tOslo\n");
    std::ostringstream sink, out, err;
    Tool tool("TEST", in, out, err);
    GroupReader reader(tool);
    {
        TextWriter writer(sink);
        const RowWriter rows(RowSettings(), LineEnding::kCrLf);
        long long n = reader.ReadGroup(2);
        ASSERT_EQ(n, 3);
        reader.WriteGroup(writer, rows, 2);
        n = reader.ReadGroup(2);
        ASSERT_EQ(n, 1);
        reader.WriteGroup(writer, rows, 2);
    }
    EXPECT_EQ(sink.str(), Crlf("\n<TR>\n<TD>Ann</TD>\n<TD ROWSPAN=3>Rome</TD>\n</TR>\n"
                               "\n<TR>\n<TD>Bob</TD>\n<TD>&nbsp;</TD>\n</TR>\n"
                               "\n<TR>\n<TD>Cy</TD>\n</TR>\n"
                               "\n<TR>\n<TD>Dee</TD>\n<TD>Oslo</TD>\n</TR>\n"));
}

}  // namespace
