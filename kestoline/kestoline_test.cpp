/*
 * Tests the record library against simple references. KestoLine is checked for splitting, reuse,
 * out-of-range field numbers, case-folded Find and output. ConvertNumber, ReadDigits and the
 * folding helpers are checked against expected values or a byte-by-byte order. FieldList is
 * checked for the order in which it resolves names. FieldCuts, Locate and
 * RecordRewriter::WriteReplaced are checked against a plain split and join. Random inputs come
 * from TestRandom with fixed seeds, so every run sees the same cases.
 */
#include "kestoline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "testing.h"

namespace {

KestoLine Line(const char* pText) { return KestoLine(pText, std::strlen(pText)); }

// The writer lives only in the inner block, so it has ended before out.str() is read; the
// expectations show each record ending in CR LF.
std::string Written(const KestoLine& line) {
    std::ostringstream out;
    {
        TextWriter writer(out);
        line.Write(writer);
    }
    return out.str();
}

// Field returns the stored, NUL-ended field text, so each push_back takes exactly one field.
std::vector<std::string> FieldsOf(const KestoLine& line) {
    std::vector<std::string> fields;
    for (int i = 1; i <= line.Fields(); ++i) fields.push_back(line.Field(i));
    return fields;
}

// input is what Set gets; fields is what Set must split it into; text is what LineText must give
// back.
struct SetCase {
    std::string input;
    std::vector<std::string> fields;
    std::string text;
};

// Empty input still gives one empty field, and text after the first LF is dropped ("a\nb\tc" keeps
// "a"). A trailing TAB adds an empty last field, and bytes 0x80 to 0xff pass through.
TEST(KestoLineSet, SplitsAndRejoins) {
    const SetCase cases[] = {
        {"", {""}, ""},
        {"\n", {""}, ""},
        {"a\tb\n", {"a", "b"}, "a\tb"},
        {"a\nb\tc", {"a"}, "a"},
        {"\t", {"", ""}, "\t"},
        {"x\t\ty\t", {"x", "", "y", ""}, "x\t\ty\t"},
        {"\x80\xff\t\x01", {"\x80\xff", "\x01"}, "\x80\xff\t\x01"},
    };
    for (const SetCase& c : cases) {
        KestoLine line;
        EXPECT_EQ(line.Set(c.input.c_str()), static_cast<int>(c.fields.size())) << c.input;
        EXPECT_EQ(FieldsOf(line), c.fields) << c.input;
        EXPECT_EQ(LineText(line), c.text);
        EXPECT_EQ(Written(line), c.text + "\r\n");
    }
}

// The length counts all seven bytes, but the record stops at the NUL, so the TAB and "c" after it
// are never split.
TEST(KestoLineSet, PieceEndsAtNul) {
    const char piece[] = {'a', '\t', 'b', '\0', '\t', 'c', '\n'};
    KestoLine line(piece, sizeof piece);
    EXPECT_EQ(FieldsOf(line), (std::vector<std::string>{"a", "b"}));
}

// A long first record followed by a short one must leave nothing of the old fields. Field 2 is
// then past the end and comes back empty. 5000 TABs give 5001 empty fields, more than the earlier
// storage held.
TEST(KestoLineSet, ReuseKeepsOnlyNewContent) {
    KestoLine line;
    line.Set(std::string(300, 'x').append("\ty\tz").c_str());
    line.Set("a");
    EXPECT_EQ(line.Fields(), 1);
    EXPECT_STREQ(line.Field(2), "");
    EXPECT_EQ(LineText(line), "a");
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "\t";
    EXPECT_EQ(line.Set(many.c_str()), 5001);
    EXPECT_EQ(LineText(line), many);
}

// Field 0 and -5 both give field 1. Field 3 and 2^30 lie past the two fields, so they give the
// empty text with length 0.
TEST(KestoLineField, NumbersOutOfRange) {
    KestoLine line = Line("one\ttwo");
    EXPECT_STREQ(line.Field(0), "one");
    EXPECT_STREQ(line.Field(-5), "one");
    EXPECT_STREQ(line.Field(2), "two");
    EXPECT_EQ(line.FieldLength(2), 3u);
    EXPECT_STREQ(line.Field(3), "");
    EXPECT_STREQ(line.Field(1 << 30), "");
    EXPECT_EQ(line.FieldLength(3), 0u);
}

// A never-set line has no fields at all, so even the empty name is not found and Write puts out
// nothing.
TEST(KestoLineNeverSet, IsEmptyEverywhere) {
    KestoLine line;
    EXPECT_EQ(line.Fields(), 0);
    EXPECT_STREQ(line.Field(1), "");
    EXPECT_EQ(LineText(line), "");
    EXPECT_EQ(Written(line), "");
    EXPECT_EQ(line.Find(""), 0);
}

// The first match wins: "Name" (field 1) comes before "NAME" (field 2). The space stays
// significant. \xe9 matches only itself, so "CAF\xe9" finds field 3 but "\xe9t\xe9" does not match
// "\xc9t\xe9".
TEST(KestoLineFind, FoldsOnlyAsciiLetters) {
    KestoLine title = Line("Name\tNAME\tcaf\xe9\t\xc9t\xe9\tx y");
    EXPECT_EQ(title.Find("name"), 1);
    EXPECT_EQ(title.Find("name "), 0);
    EXPECT_EQ(title.Find("CAF\xe9"), 3);
    EXPECT_EQ(title.Find("\xe9t\xe9"), 0);  // 128-255 are not folded
    EXPECT_EQ(title.Find("X Y"), 5);
    EXPECT_EQ(title.Find("zzz"), 0);
}

// A sign must be followed directly by digits, so "- 4" gives 0. Values past either limit saturate
// instead of wrapping, and leading zeros do not count toward overflow.
TEST(NumberConversion, BehavesLikeAtolAndSaturates) {
    const std::pair<const char*, int> cases[] = {
        {"12", 12},
        {"3abc", 3},
        {"abc", 0},
        {"0", 0},
        {"", 0},
        {" 5", 5},
        {"+5", 5},
        {"-2", -2},
        {"\t\n\v\f\r7", 7},
        {"- 4", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"4294967297", INT_MAX},
        {"4294967298x", INT_MAX},
        {"99999999999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-4294967297", INT_MIN},
        {"-99999999999999999999999999999", INT_MIN},
        // past 2^64: an accumulation that wrapped would give 1 and -1
        {"18446744073709551617", INT_MAX},
        {"-18446744073709551617", INT_MIN},
        {"000000000000000000000000000012", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertNumber(c.first), c.second) << c.first;
}

// "3abc" and "0" become the numbers 3 and 0 when they are added. a stays 3 even though the title
// has a field named "3abc". Resolving newest first turns "y" into 3, then stops at "", which no
// title field matches.
TEST(FieldList, ResolvesOnlyNames) {
    KestoLine title = Line("x\t3abc\ty");
    FieldList list;
    FieldIdentifier& a = list.Add("3abc");
    FieldIdentifier& b = list.Add("0");
    list.Add("");
    FieldIdentifier& d = list.Add("y");
    EXPECT_EQ(static_cast<int>(a), 3);
    EXPECT_EQ(static_cast<int>(b), 0);
    EXPECT_STREQ(list.ResolveAllNames(&title), "");  // "" is newer than "0"
    EXPECT_EQ(static_cast<int>(d), 3);
    EXPECT_EQ(static_cast<int>(a), 3);
}

// "C" is newest and missing, so resolution stops there; A and B are never looked up and keep 0.
TEST(FieldList, ReportsNewestUnresolvedName) {
    KestoLine title = Line("other");
    FieldList list;
    FieldIdentifier& a = list.Add("A");
    FieldIdentifier& b = list.Add("B");
    list.Add("C");
    EXPECT_STREQ(list.ResolveAllNames(&title), "C");
    EXPECT_EQ(static_cast<int>(a), 0);
    EXPECT_EQ(static_cast<int>(b), 0);
}

// The deque keeps first valid across 1000 more Adds. Assigning "2" makes it a number, so only the
// newly assigned name "bad2" can fail against a never-set title.
TEST(FieldList, IdentifiersStayInPlaceAsTheListGrows) {
    FieldList list;
    FieldIdentifier& first = list.Add("bad1");
    for (int i = 0; i < 1000; ++i) list.Add(i + 1);
    first = "2";
    list.Add() = "bad2";
    KestoLine never;
    EXPECT_STREQ(list.ResolveAllNames(&never), "bad2");
    EXPECT_EQ(static_cast<int>(first), 2);
}

// Numbers, an identifier without text and numeric text are all taken as they stand. Assigning a
// number later also clears the text.
TEST(FieldList, NumbersAndInactiveNeverFail) {
    FieldList list;
    list.Add(4);
    list.Add();
    FieldIdentifier& c = list.Add("7");
    KestoLine never;
    EXPECT_EQ(list.ResolveAllNames(&never), nullptr);
    c = 9;
    EXPECT_EQ(static_cast<int>(c), 9);
    EXPECT_EQ(c.Text(), nullptr);
}

// "amount" matches "Amount" with case folded and gets 2. Against a title without it, a name
// already resolved stays resolved and reports nothing.
TEST(FieldList, ResolvedNameKeepsItsNumber) {
    FieldList list;
    FieldIdentifier& a = list.Add("amount");
    KestoLine first = Line("date\tAmount"), second = Line("nothing");
    EXPECT_EQ(list.ResolveAllNames(&first), nullptr);
    EXPECT_EQ(static_cast<int>(a), 2);
    EXPECT_EQ(list.ResolveAllNames(&second), nullptr);
    EXPECT_EQ(a.ResolveName(&second), nullptr);
}

}  // namespace

namespace {
// Only length bytes are compared, so "X" and "y" do not count. A NUL inside the length is compared
// like any byte, and length 0 is always equal.
TEST(Folding, EqualsFoldedOverALength) {
    EXPECT_TRUE(EqualsFolded("abcX", "ABCy", 3));
    EXPECT_FALSE(EqualsFolded("abc", "abd", 3));
    EXPECT_FALSE(EqualsFolded("\xe9", "\xc9", 1));
    EXPECT_TRUE(EqualsFolded("a\0b", "A\0B", 3));
    EXPECT_TRUE(EqualsFolded("", "", 0));
}

// Byte by byte, as the word-at-a-time forms must agree.
int ReferenceOrder(const std::string& a, const std::string& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const unsigned char x = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldCase(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// For each of the 256 byte values, at each of the eight places, FoldWord must equal FoldCase
// applied byte by byte. The neighbours are bytes that fold and bytes at the edges of a-z, so a
// carry or borrow leaking across bytes would show.
TEST(Folding, FoldWordFoldsEveryByteInEveryPlace) {
    for (unsigned value = 0; value < 256; ++value) {
        for (int place = 0; place < 8; ++place) {
            // The byte among neighbours that fold (a) and that do not (@, {, 0x80 + a).
            for (uint64_t around :
                 {0x6161616161616161ull, 0x4040404040404040ull, 0x7b7b7b7b7b7b7b7bull, 0xe1e1e1e1e1e1e1e1ull}) {
                // The word is the neighbour pattern with the byte at place replaced by value.
                const uint64_t word = (around & ~(0xffull << (8 * place))) | uint64_t{value} << (8 * place);
                uint64_t expected = 0;
                for (int k = 0; k < 8; ++k)
                    expected |= uint64_t{FoldCase(static_cast<unsigned char>(word >> (8 * k)))} << (8 * k);
                ASSERT_EQ(FoldWord(word), expected) << value << " at " << place;
            }
        }
    }
}

// The alphabet includes the bytes next to 'A'-'Z' and 'a'-'z' ('@', '[', '`', '{'), high bytes and
// NUL. b copies a at five positions in six, so the first difference falls at varied places,
// including past the first eight bytes.
TEST(Folding, CompareFoldedAndEqualsFoldedKeyAgreeWithBytes) {
    const char alphabet[] = {'a', 'A', 'z', 'Z', '@', '[', '`', '{', '\x80', '\xe1', '\xff', '\0', 'b', 'B'};
    TestRandom random(11);
    for (int n = 0; n < 20000; ++n) {
        // Texts alike for a while, so that every position decides somewhere.
        std::string a, b;
        const size_t length = random.Below(24);
        for (size_t i = 0; i < length; ++i) {
            const char c = alphabet[random.Below(sizeof alphabet)];
            a += c;
            b += random.Below(6) ? c : alphabet[random.Below(sizeof alphabet)];
        }
        // One time in four, b gets a random length, cut short or padded with 'q', so prefixes and
        // unequal lengths are tested.
        b.resize(random.Below(4) ? b.size() : random.Below(24), 'q');
        ASSERT_EQ(CompareFolded(a.data(), a.size(), b.data(), b.size()), ReferenceOrder(a, b)) << a << "|" << b;
        std::string folded = b;
        for (char& c : folded) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
        // EqualsFoldedKey takes its second text folded already, and only for equal lengths.
        if (a.size() == b.size()) {
            ASSERT_EQ(EqualsFoldedKey(a.data(), folded.data(), a.size()), ReferenceOrder(a, b) == 0) << a << "|" << b;
        }
    }
    // "abc" is a prefix of "ABCD" once folded, so it sorts first. \xe9 compares as an unsigned
    // byte above 'z'.
    EXPECT_LT(CompareFolded("abc", 3, "ABCD", 4), 0);
    EXPECT_GT(CompareFolded("\xe9", 1, "z", 1), 0);
    EXPECT_EQ(CompareFolded("", 0, "", 0), 0);
}

// ReadDigits skips no white space and takes no sign, so " 12" and "-3" read nothing. INT_MAX + 1
// comes back exactly. Longer numbers stop at kPastInt, but the pointer still moves past all their
// digits (23 here).
TEST(NumberConversion, ReadDigitsStopsAtTheFirstOtherByte) {
    const struct {
        const char* pText;
        int64_t value;
        size_t read;  // bytes read
    } cases[] = {
        {"", 0, 0},
        {"x1", 0, 0},
        {" 12", 0, 0},
        {"-3", 0, 0},
        {"12s", 12, 2},
        {"007.5", 7, 3},
        {"2147483647", INT_MAX, 10},
        {"2147483648x", int64_t{INT_MAX} + 1, 10},
        {"2147483649", kPastInt, 10},
        {"99999999999999999999999%", kPastInt, 23},
    };
    for (const auto& c : cases) {
        const char* pCur = c.pText;
        EXPECT_EQ(ReadDigits(pCur), c.value) << c.pText;
        EXPECT_EQ(static_cast<size_t>(pCur - c.pText), c.read) << c.pText;
    }
}

// "b" resolves to 2 (title "B"), then "nope1" stops the pass. The number 3 and "nope2" behind it
// are left as they are, and "nope2" keeps its text and 0.
TEST(FieldList, InOrderReportsTheOldestUnresolvedName) {
    KestoLine title = Line("a\tB");
    FieldList list;
    FieldIdentifier& first = list.Add("b");
    list.Add("nope1");
    list.Add(3);
    FieldIdentifier& last = list.Add("nope2");
    EXPECT_STREQ(list.ResolveNamesInOrder(&title), "nope1");
    EXPECT_EQ(static_cast<int>(first), 2);
    EXPECT_EQ(static_cast<int>(last), 0);
    EXPECT_EQ(last.Text(), std::string("nope2"));
}
}  // namespace

namespace {
// Pieces over the bytes that matter, at every position around the 16-byte steps.
std::vector<std::string> ScanPieces() {
    // There are 3000 random pieces with lengths 0 to 39, crossing the 16-byte steps. A pick below
    // 8 out of 32 takes a special byte (TAB twice as often); the rest take 'c' to 'g'.
    std::vector<std::string> pieces = {"", "a", "\t", "\t\t", "ab\tcd\tef\n", std::string("a\tb\0c\td", 7)};
    const char alphabet[] = {'a', '\t', '\0', '\n', '\x80', '\xff', '\t', 'b'};
    TestRandom random(7);
    for (int n = 0; n < 3000; ++n) {
        std::string piece;
        size_t length = n % 40;
        for (size_t i = 0; i < length; ++i) {
            unsigned pick = random.Below(32);
            piece += pick < 8 ? alphabet[pick] : static_cast<char>('c' + pick % 5);
        }
        pieces.push_back(piece);
    }
    return pieces;
}

// The fields of a piece split byte by byte: its record ends at the first NUL or LF.
std::vector<std::string> SplitBytes(const std::string& piece) {
    // Starts with one field, so even an empty piece has a field.
    std::vector<std::string> fields(1);
    for (char c : piece) {
        if (c == '\0' || c == '\n') break;
        if (c == '\t')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

TEST(FieldCuts, AgreeWithAByteByByteSplit) {
    for (const std::string& piece : ScanPieces()) {
        const std::vector<std::string> fields = SplitBytes(piece);
        const int count = static_cast<int>(fields.size());
        // RecordLength must stop at the first NUL or LF, or else give the whole piece.
        const size_t end = RecordLength(piece.data(), piece.size());
        ASSERT_EQ(end, piece.find_first_of(std::string("\0\n", 2)) == std::string::npos
                           ? piece.size()
                           : piece.find_first_of(std::string("\0\n", 2)));
        // The record alone in storage of its own size: nothing past it is read.
        std::unique_ptr<char[]> pExact(new char[end + 1]);
        std::memcpy(pExact.get(), piece.data(), end);
        // Each cap on the fields cut must give Found() = min(lastField, count).
        for (int lastField : {1, 2, 3, 5, FieldCuts::kAllFields}) {
            FieldCuts cuts(lastField);
            cuts.Cut(pExact.get(), end);
            ASSERT_EQ(cuts.Found(), std::min(lastField, count)) << piece;
            // Numbers run from -1 to one past the fields found, covering the clamp to field 1 and
            // the empty field at the end.
            for (int field = -1; field <= std::min(lastField, count) + 1; ++field) {
                const bool fIn = field <= std::min(lastField, count);
                const std::string expected = fIn ? fields[static_cast<size_t>(std::max(field, 1) - 1)] : "";
                ASSERT_EQ(std::string(cuts.Field(field), cuts.FieldLength(field)), expected) << piece << field;
                ASSERT_EQ(cuts.Has(field), field >= 1 && fIn) << piece << field;
            }
        }
        // KestoLine, cutting its own copy, must split the piece the same way.
        KestoLine line(piece.data(), piece.size());
        ASSERT_EQ(FieldsOf(line), fields) << piece;
    }
}

TEST(FieldCuts, LocateFindsWhatACutFinds) {
    // The sets include a repeated field ({1, 1}, {2, 2, 5}) and numbers past any piece's end (40,
    // 1000), where Locate must give the empty field at the record's end.
    const std::vector<std::vector<int>> numberSets = {{1}, {2}, {1, 2, 3}, {1, 1}, {2, 2, 5}, {3, 40}, {7}, {1, 1000}};
    for (const std::string& piece : ScanPieces()) {
        const size_t end = RecordLength(piece.data(), piece.size());
        // Storage of the record's own size: nothing past it is read.
        std::unique_ptr<char[]> pExact(new char[end + 1]);
        std::memcpy(pExact.get(), piece.data(), end);
        FieldCuts cuts;
        cuts.Cut(pExact.get(), end);
        for (const std::vector<int>& numbers : numberSets) {
            // Starting from SIZE_MAX, any k that Locate fails to report cannot match Start and
            // End.
            std::vector<size_t> starts(numbers.size(), SIZE_MAX), ends(numbers.size(), SIZE_MAX);
            FieldCuts::Locate(pExact.get(), end, numbers.data(), numbers.size(), [&](size_t k, size_t s, size_t e) {
                starts[k] = s;
                ends[k] = e;
            });
            for (size_t k = 0; k < numbers.size(); ++k) {
                ASSERT_EQ(starts[k], cuts.Start(numbers[k])) << piece << " field " << numbers[k];
                ASSERT_EQ(ends[k], cuts.End(numbers[k])) << piece << " field " << numbers[k];
            }
        }
    }
}

// Field k holds the number k - 1, so field 4321 is "4320". The trailing TAB makes an empty field
// 5001.
TEST(KestoLineSet, ManyFieldsGrowTheirTable) {
    std::string record;
    for (int i = 0; i < 5000; ++i) record += std::to_string(i) + "\t";
    KestoLine line(record.data(), record.size());
    ASSERT_EQ(line.Fields(), 5001);
    EXPECT_STREQ(line.Field(4321), "4320");
    EXPECT_STREQ(line.Field(5001), "");
    EXPECT_EQ(LineText(line), record);
}
}  // namespace

namespace {

// The record with one field replaced, as a test writes it: fields joined by TAB,
// the field (1 to the number of fields) replaced, CR LF behind.
std::string Replaced(std::vector<std::string> fields, int field, const std::string& text) {
    // A field number outside 1 to the number of fields leaves the record as it stands.
    if (field >= 1 && field <= static_cast<int>(fields.size())) fields[static_cast<size_t>(field) - 1] = text;
    std::string record;
    for (size_t k = 0; k < fields.size(); ++k) record += (k ? "\t" : "") + fields[k];
    return record + "\r\n";
}

TEST(RecordRewriter, WriteReplacedInBlocksOrPieceByPiece) {
    // Records short enough for the writer's room, and one longer than its whole buffer.
    const std::string longField(200000, 'x');
    const std::vector<std::vector<std::string>> records = {
        {"a", "bb", "ccc"}, {""}, {"one field"}, {"", "", ""}, {"p", longField, "q"}};
    for (const auto& fields : records) {
        std::string record;
        for (size_t k = 0; k < fields.size(); ++k) record += (k ? "\t" : "") + fields[k];
        // The record and the new text with readable bytes behind them, as a reader gives them.
        const std::string stored = record + std::string(kReadSlack, '\0');
        const std::string text = "new text" + std::string(kReadSlack, '\0');
        FieldCuts cuts;
        cuts.Cut(stored.data(), record.size());
        // Fields -1, 0 and one past the last are not in the record, so the record must be written
        // unchanged. Lengths 0, 3 and 8 take prefixes of "new text", including the empty one.
        for (int field = -1; field <= static_cast<int>(fields.size()) + 1; ++field) {
            for (size_t length : {size_t{0}, size_t{3}, size_t{8}}) {
                std::ostringstream sink;
                {
                    TextWriter out(sink);
                    RecordRewriter::WriteReplaced(out, cuts, field, text.data(), length);
                }
                ASSERT_EQ(sink.str(), Replaced(fields, field, text.substr(0, length)))
                    << fields.size() << " fields, field " << field << ", length " << length;
            }
        }
    }
}

}  // namespace
