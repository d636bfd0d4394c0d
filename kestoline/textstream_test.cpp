/*
 * Tests the reader, which hands out input in pieces of at most maxChars cut as fgets cuts them,
 * drops every CR, ends for good at Ctrl-Z and remembers read errors. They also test the writer,
 * which turns each LF into the chosen line end and remembers failed writes. The record form of the
 * reader gives each piece's length up to its first NUL or LF and the offsets of its TABs. That
 * form is checked against RecordLength, a plain byte search and every scan form. Small helpers
 * copy the reader's pieces into strings, or the writer's output into one string, so each case
 * compares plain values; a few cases also check the descriptor buffers and the byte loads and
 * copies.
 */
#include "textstream.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "kestoline.h"
#include "scanforms.h"
#include "testing.h"

namespace {

// Reads the whole input as pieces of at most maxChars.
std::vector<std::string> Pieces(const std::string& input, size_t maxChars) {
    // The pieces are copied into strings because each piece is a pointer into the reader, which
    // the later test shows stays valid only while KeepsPieces holds.
    std::istringstream in(input);
    TextReader reader(in);
    std::vector<std::string> pieces;
    const char* pCur;
    size_t n;
    while (reader.Next(pCur, n, maxChars)) pieces.emplace_back(pCur, n);
    return pieces;
}

using V = std::vector<std::string>;

TEST(TextReader, DeliversFgetsPieces) {
    // Empty input gives no pieces at all, not one empty piece.
    EXPECT_EQ(Pieces("", 10), V{});
    EXPECT_EQ(Pieces("a\nb\n", 10), (V{"a\n", "b\n"}));
    EXPECT_EQ(Pieces("a\nlast", 10), (V{"a\n", "last"}));
    EXPECT_EQ(Pieces("\n\n", 10), (V{"\n", "\n"}));
    // Ten characters fill a 10-character piece, so the LF comes alone in the next piece; with nine
    // characters the line and its LF fit together in one piece.
    EXPECT_EQ(Pieces("0123456789\n", 10), (V{"0123456789", "\n"}));
    EXPECT_EQ(Pieces("012345678\n", 10), (V{"012345678\n"}));
    // 27 characters and an LF give 10, 10, then the last 7 characters with the LF as 8.
    EXPECT_EQ(Pieces("0123456789abcdefghijklmnopq\n", 10), (V{"0123456789", "abcdefghij", "klmnopq\n"}));
}

TEST(TextReader, LongLinesMatchTheLineBuffer) {
    const std::string line10000(10000, 'x'), line10001(10001, 'y'), line25000(25000, 'z');
    // 10000 characters and an LF fit exactly in 10001; one character more pushes the LF into its
    // own piece.
    EXPECT_EQ(Pieces(line10000 + "\n", 10001), (V{line10000 + "\n"}));
    EXPECT_EQ(Pieces(line10001 + "\n", 10001), (V{line10001, "\n"}));
    // 25000 characters and an LF: two full pieces of 10001 take 20002, leaving 4998 characters and
    // the LF.
    V expected{std::string(10001, 'z'), std::string(10001, 'z'), std::string(4998, 'z') + "\n"};
    EXPECT_EQ(Pieces(line25000 + "\n", 10001), expected);
}

TEST(TextReader, DropsEveryCarriageReturn) {
    // With the CRs gone the input is "a\nbc\n"; the two CRs at the end leave nothing, so no empty
    // third piece appears.
    EXPECT_EQ(Pieces("a\r\nb\rc\r\n\r\r", 10), (V{"a\n", "bc\n"}));
    // CRs do not count against the piece length.
    EXPECT_EQ(Pieces("ab\r\r\r\r\rcd\n", 4), (V{"abcd", "\n"}));
}

TEST(TextReader, CtrlZEndsInputForGood) {
    // Byte 0x1A ends the input: "b" comes out without its LF, and "c\nd\n" after it is never
    // given.
    EXPECT_EQ(Pieces("a\nb\x1a"
                     "c\nd\n",
                     10),
              (V{"a\n", "b"}));
    EXPECT_EQ(Pieces("\x1a"
                     "a\n",
                     10),
              V{});
    std::istringstream in("x\x1ay");
    TextReader reader(in);
    const char* pCur;
    size_t n;
    // After the input has ended at Ctrl-Z, Next goes on returning false.
    EXPECT_TRUE(reader.Next(pCur, n, 10));
    EXPECT_FALSE(reader.Next(pCur, n, 10));
    EXPECT_FALSE(reader.Next(pCur, n, 10));
}

// Hands out the given reads one at a time, and counts the reads asked for.
class ReadsBuf : public std::streambuf {
public:
    // Each string is what one read returns. xsgetn gives at most n bytes of the current string and
    // moves to the next once it is used up. After the last string it returns 0 as end of input.
    // Every call, including that last one, counts in asked.
    explicit ReadsBuf(std::vector<std::string> parts) : reads(std::move(parts)) {}
    size_t Asked() const { return asked; }

protected:
    std::streamsize xsgetn(char* pBytes, std::streamsize n) override {
        ++asked;
        if (next == reads.size()) return 0;
        std::string& read = reads[next];
        const size_t count = std::min(read.size(), static_cast<size_t>(n));
        std::memcpy(pBytes, read.data(), count);
        read.erase(0, count);
        if (read.empty()) ++next;
        return static_cast<std::streamsize>(count);
    }

private:
    std::vector<std::string> reads;
    size_t next = 0;
    size_t asked = 0;
};

// The text after a Ctrl-Z may come in later reads: none of it counts, and the
// source is not asked again.
TEST(TextReader, CtrlZEndsInputAcrossReads) {
    ReadsBuf source({"a\nb\x1a", "c\n", "d\n\x1a", "e\n"});
    TextReader reader(&source);
    std::vector<std::string> pieces;
    const char* pCur;
    size_t n;
    while (reader.Next(pCur, n, 10)) pieces.emplace_back(pCur, n);
    EXPECT_EQ(pieces, (V{"a\n", "b"}));
    // Only one read was asked for: the Ctrl-Z in the first read ends the input although three
    // reads remain, and ending there is not a failure.
    EXPECT_EQ(source.Asked(), 1u);
    EXPECT_FALSE(reader.Failed());
}

TEST(TextReader, KeepsNulAndHighBytes) {
    // The length argument keeps the NUL; without it the string would stop at "a".
    std::string input("a\0b\xff\n", 5);
    EXPECT_EQ(Pieces(input, 10), V{input});
}

TEST(TextReader, SpansManyBlocks) {
    // 20000 lines of 22 bytes make 440000 bytes; wherever the refills cut them, each piece must
    // come out as one whole line.
    std::string input, line = "field\tvalue\t0123456789\n";
    for (int i = 0; i < 20000; ++i) input += line;
    V pieces = Pieces(input, 10001);
    ASSERT_EQ(pieces.size(), 20000u);
    for (const std::string& p : pieces) ASSERT_EQ(p, line);
}

// The writer lives in an inner scope, so it is destroyed before out.str() is read, and whatever it
// still buffers must have reached out by then.
std::string Through(void (*pWrite)(TextWriter&), LineEnding ending) {
    std::ostringstream out;
    {
        TextWriter writer(out);
        writer.SetLineEnding(ending);
        pWrite(writer);
    }
    return out.str();
}

// text with every LF as ending writes it.
std::string Ended(const std::string& text, LineEnding ending) {
    // For example "a\nb" becomes "a\r\nb" under kCrLf and is returned as is under kLf.
    if (ending == LineEnding::kLf) return text;
    std::string ended;
    for (char c : text) ended += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return ended;
}

TEST(TextWriter, WritesLfAsItsLineEnd) {
    // Each case pairs a writer action with its output written with LF; the loop below runs every
    // case under both line ends.
    const struct {
        void (*pWrite)(TextWriter&);
        std::string expected;  // with LF for the line end
    } cases[] = {
        {[](TextWriter& w) { w.Put("a\nb\n\n"); }, "a\nb\n\n"},
        {[](TextWriter& w) {
             w.PutChar('\n');
             w.PutChar('x');
         },
         "\nx"},
        // a CR written stays, whatever the line end
        {[](TextWriter& w) { w.Put("cr\r\n"); }, "cr\r\n"},
        {[](TextWriter& w) {
             // A 200000-byte write with one LF at offset 100000 must come out whole, with only
             // that LF changed into the line end.
             std::string b(200000, 'q');
             b[100000] = '\n';
             w.Put(b);
         },
         std::string(100000, 'q') + "\n" + std::string(99999, 'q')},
        // A line filled in place ends as NewLine ends one.
        {[](TextWriter& w) {
             // Room gives space to fill in place; LineEnd writes the line end after the 'r' and
             // returns the position past it, so Commit gets 1 plus the line end's length.
             char* pRoom = w.Room(8);
             pRoom[0] = 'r';
             w.Commit(static_cast<size_t>(w.LineEnd(pRoom + 1) - pRoom));
             w.NewLine();
         },
         "r\n\n"},
        {[](TextWriter& w) {
             // The offsets in tabs name NULs in the record; each is written as a TAB, and a line
             // end follows the record.
             const size_t tabs[] = {1};
             w.PutRecord("a\0b", 3, tabs, 1);
         },
         "a\tb\n"},
        // a record longer than the buffer goes out in parts
        {[](TextWriter& w) {
             // NULs at offsets 1 and 70000 become TABs: "r", TAB, 69998 r's for offsets 2 to
             // 69999, TAB, 29999 r's for offsets 70001 to 99999, then the line end.
             std::string record(100000, 'r');
             record[1] = record[70000] = '\0';
             const size_t tabs[] = {1, 70000};
             w.PutRecord(record.data(), record.size(), tabs, 2);
         },
         "r\t" + std::string(69998, 'r') + "\t" + std::string(29999, 'r') + "\n"},
    };
    for (LineEnding ending : {LineEnding::kCrLf, LineEnding::kLf}) {
        for (const auto& c : cases) {
            EXPECT_EQ(Through(c.pWrite, ending), Ended(c.expected, ending)) << static_cast<int>(ending);
        }
        // A message without a writer too.
        std::stringbuf sink;
        // PutLineTo writes one line straight to a stream buffer with the line end given.
        TextWriter::PutLineTo(sink, "Out of room.", ending);
        EXPECT_EQ(sink.str(), Ended("Out of room.\n", ending));
        TextWriter writer;
        writer.SetLineEnding(ending);
        // LineEndLength is 2 under kCrLf and 1 under kLf.
        EXPECT_EQ(writer.LineEndLength(), Ended("\n", ending).size());
    }
}

class RefusingBuf : public std::streambuf {
protected:
    // Only half of each write is taken, so every flush meets a short write.
    std::streamsize xsputn(const char*, std::streamsize n) override { return n / 2; }
};

TEST(TextWriter, RemembersFailedWrite) {
    RefusingBuf sink;
    TextWriter writer(&sink);
    // The short line fits in the buffer, so no write has been tried yet and nothing has failed.
    writer.Put("short\n");
    EXPECT_FALSE(writer.Failed());  // still buffered
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(writer.Failed());
    // Once a write has failed, later flushes fail too, even with new data to send.
    writer.Put("more");
    EXPECT_FALSE(writer.Flush());
}

}  // namespace

namespace {

// Reads every piece, then reports whether the reader saw a read error.
bool ReadsThenFails(TextReader& reader, const V& expected) {
    // Next must stay false after the last piece, so the end is for good.
    V pieces;
    const char* pCur;
    size_t n;
    while (reader.Next(pCur, n, 10)) pieces.emplace_back(pCur, n);
    EXPECT_EQ(pieces, expected);
    EXPECT_FALSE(reader.Next(pCur, n, 10));
    return reader.Failed();
}

TEST(TextReader, RemembersReadError) {
    // The piece a read error cut short is never given; whole pieces before it are.
    FailingInputBuf failing("a\nlast");
    TextReader afterData(&failing);
    EXPECT_TRUE(ReadsThenFails(afterData, V{"a\n"}));
    // The 21-character tail gives two full pieces of 10; the last "k", cut short by the error, is
    // dropped.
    FailingInputBuf inLongLine("a\n0123456789abcdefghijk");
    TextReader longLine(&inLongLine);
    EXPECT_TRUE(ReadsThenFails(longLine, V{"a\n", "0123456789", "abcdefghij"}));
    // Both lines arrive whole, yet the error after them still counts as a failure.
    FailingInputBuf atLineEnd("a\nb\n");
    TextReader lineEnd(&atLineEnd);
    EXPECT_TRUE(ReadsThenFails(lineEnd, V{"a\n", "b\n"}));

    FailingInputBuf failingAtOnce("");
    TextReader atOnce(&failingAtOnce);
    EXPECT_TRUE(ReadsThenFails(atOnce, V{}));

    // A stream that simply ends gives its pieces and reports no failure.
    std::istringstream fine("a\n");
    TextReader normalEnd(fine);
    EXPECT_FALSE(ReadsThenFails(normalEnd, V{"a\n"}));

    // Ctrl-Z ends the input before the source is asked again.
    FailingInputBuf endsAtCtrlZ("a\x1a");
    TextReader ctrlZ(&endsAtCtrlZ);
    // The "a" before the Ctrl-Z is given; the failing read is never asked for, so no failure.
    EXPECT_FALSE(ReadsThenFails(ctrlZ, V{"a"}));
}

// One byte at a time through a pipe, as a stream without a buffer of its own asks.
TEST(FdBuf, SingleBytesThroughAPipe) {
    // pubsync pushes the 'k' into the pipe; closing the write end lets the reader see end of file
    // after it. sgetc only peeks, and sbumpc takes the byte.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FdOutBuf out(ends[1]);
    EXPECT_EQ(out.sputc('k'), 'k');
    EXPECT_EQ(out.pubsync(), 0);
    close(ends[1]);
    FdInBuf in(ends[0]);
    EXPECT_EQ(in.sgetc(), 'k');
    EXPECT_EQ(in.sbumpc(), 'k');
    EXPECT_EQ(in.sgetc(), std::streambuf::traits_type::eof());
    close(ends[0]);
}

TEST(TextReader, DescriptorAndFileReadErrors) {
    // A directory opens for reading, but reading from its descriptor fails.
    int folder = open("/", O_RDONLY);
    ASSERT_GE(folder, 0);
    FdInBuf folderBuf(folder);
    TextReader fromFolder(&folderBuf);
    EXPECT_TRUE(ReadsThenFails(fromFolder, V{}));
    close(folder);

    // The same number, now closed, makes every read fail with a bad descriptor.
    FdInBuf closedBuf(folder);
    TextReader fromClosed(&closedBuf);
    EXPECT_TRUE(ReadsThenFails(fromClosed, V{}));

    // A named file whose reads fail after it opened: address 0 is never mapped.
    std::ifstream memory("/proc/self/mem", std::ios::binary);
    ASSERT_TRUE(memory.is_open());
    TextReader fromMemory(memory);
    EXPECT_TRUE(ReadsThenFails(fromMemory, V{}));
}

// While KeepsPieces holds, the pieces taken before the next stay in place; it
// fails only while a read may be due, and holds once the input has ended.
TEST(TextReader, PiecesTakenStayWhileItKeepsThem) {
    // Line i holds i % 13 copies of one letter and its LF, so lengths run from 0 to 12 and some
    // lines pass kMax.
    std::string input;
    for (int i = 0; i < 400; ++i)
        input += std::string(static_cast<size_t>(i % 13), static_cast<char>('a' + i % 26)) + "\n";
    std::istringstream in(input);
    TextReader reader(in);
    // A 32-byte read size forces many refills in this small input, so KeepsPieces must fail many
    // times.
    reader.SetReadSize(32);
    constexpr size_t kMax = 8;
    std::vector<std::pair<const char*, std::string>> kept;
    std::string joined;
    int notKept = 0;
    size_t mostKept = 0;
    const char* pPiece;
    size_t length;
    for (;;) {
        // When KeepsPieces fails, the next Next may move or overwrite the bytes of earlier pieces,
        // so their pointers are dropped.
        if (!reader.KeepsPieces(kMax)) {
            kept.clear();
            ++notKept;
        }
        if (!reader.Next(pPiece, length, kMax)) break;
        joined.append(pPiece, length);
        kept.emplace_back(pPiece, std::string(pPiece, length));
        mostKept = std::max(mostKept, kept.size());
        // Every piece still kept must read as it did when it was taken.
        for (const auto& [pAt, text] : kept) ASSERT_EQ(std::string(pAt, text.size()), text);
    }
    EXPECT_EQ(joined, input);
    EXPECT_GT(notKept, 10);
    EXPECT_GT(mostKept, 3u);
    EXPECT_TRUE(reader.KeepsPieces(kMax));
}

TEST(TextReader, RecordEndsAtFirstNulOrLineEnd) {
    // Stretches with many NULs, a few and none, across many refills.
    const std::string input = RandomText(3, 400000, [](size_t i, unsigned pick) {
        // In the first of each three stretches of 50000 bytes a NUL comes when pick % 50 is 7, in
        // the second only when pick is 999, and in the third never.
        size_t stretch = i / 50000 % 3;
        if ((stretch == 0 && pick % 50 == 7) || (stretch == 1 && pick == 999)) return '\0';
        return pick < 60 ? '\n' : pick < 120 ? '\t' : pick < 125 ? '\r' : static_cast<char>('a' + pick % 7);
    });
    // The reader drops every CR, so the text it gives back is the input without them.
    std::string withoutCr = input;
    withoutCr.erase(std::remove(withoutCr.begin(), withoutCr.end(), '\r'), withoutCr.end());
    for (size_t maxChars : {size_t{10}, size_t{10001}}) {
        ChunkedBuf source(input);
        TextReader reader(&source);
        std::string all;
        const char* pCur;
        size_t n, record;
        // This form of Next also gives the record length, which must match RecordLength on the
        // same piece.
        while (reader.Next(pCur, n, record, maxChars)) {
            ASSERT_EQ(record, RecordLength(pCur, n)) << all.size();
            all.append(pCur, n);
        }
        EXPECT_EQ(all, withoutCr);
    }
}

TEST(TextReader, NextRecordCutsAsNextWithASecondSearch) {
    // Lines of every length, some past the piece length, with TABs, NULs and CRs.
    const std::string input = RandomText(11, 300000, [](size_t i, unsigned pick) {
        if (i % 40000 < 500) return 'x';  // a long line now and then
        return pick < 15    ? '\n'
               : pick < 150 ? '\t'
               : pick < 152 ? '\0'
               : pick < 155 ? '\r'
                            : static_cast<char>('a' + pick % 5);
    });
    for (size_t maxChars : {size_t{10}, size_t{10001}}) {
        for (size_t maxTabs : {size_t{0}, size_t{1}, size_t{3}, size_t{200}}) {
            ChunkedBuf first(input), second(input);
            TextReader reference(&first), reader(&second);
            // Both arrays have one slot more than maxTabs; the extra slot of tabs keeps 999 so a
            // write past maxTabs shows up.
            std::vector<size_t> expectedTabs(maxTabs + 1), tabs(maxTabs + 1, 999);
            const char *pPiece, *pRecord;
            size_t length, recordLength, tabCount, records = 0;
            while (reference.Next(pPiece, length, maxChars)) {
                size_t expectedLength = RecordLength(pPiece, length);
                size_t expectedCount = 0;
                // Only TABs before the record end count, and counting stops at maxTabs.
                for (size_t i = 0; i < expectedLength && expectedCount < maxTabs; ++i)
                    if (pPiece[i] == '\t') expectedTabs[expectedCount++] = i;
                ASSERT_TRUE(reader.NextRecord(pRecord, recordLength, tabs.data(), maxTabs, tabCount, maxChars));
                ASSERT_EQ(std::string(pRecord, recordLength), std::string(pPiece, expectedLength)) << records;
                ASSERT_EQ(std::vector<size_t>(tabs.begin(), tabs.begin() + tabCount),
                          std::vector<size_t>(expectedTabs.begin(), expectedTabs.begin() + expectedCount))
                    << records;
                ASSERT_EQ(tabs[maxTabs], 999u) << "wrote past maxTabs";
                ++records;
            }
            EXPECT_FALSE(reader.NextRecord(pRecord, recordLength, tabs.data(), maxTabs, tabCount, maxChars));
            EXPECT_GT(records, 4000u);
        }
    }
}

TEST(TextReader, EveryScanFormCutsAsTheByteSearch) {
    // Each form the processor runs, forced: the plainer ones run on other
    // processors, and the line-end search apart from the TABs only where the
    // TAB search stops early. Lines of every length up to a few chunks.
    const std::string input = RandomText(17, 60000, [](size_t i, unsigned pick) {
        if (i % 7000 < 300) return 'x';  // a line longer than the pieces now and then
        return pick < 12    ? '\n'
               : pick < 120 ? '\t'
               : pick < 123 ? '\0'
               : pick < 126 ? '\r'
                            : static_cast<char>('a' + pick % 5);
    });
    std::string plain = input;
    plain.erase(std::remove(plain.begin(), plain.end(), '\r'), plain.end());
    // UseScan forces each form the processor can run in place of the one the reader would choose.
    for (const ScanForm& form : RunnableScanForms()) {
        for (size_t maxChars : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{10001}}) {
            for (size_t maxTabs : {size_t{0}, size_t{1}, size_t{3}, size_t{200}}) {
                ChunkedBuf source(input);
                TextReader reader(&source);
                reader.UseScan(form);
                std::vector<size_t> tabs(maxTabs + 1);
                const char* pRecord;
                size_t length, tabCount, at = 0;
                while (at < plain.size()) {
                    // The piece as fgets cuts it, its record up to a NUL or the LF.
                    size_t pieceEnd = plain.find('\n', at);
                    pieceEnd = pieceEnd == std::string::npos ? plain.size() : pieceEnd + 1;
                    if (pieceEnd - at > maxChars) pieceEnd = at + maxChars;
                    size_t recordEnd = plain.find_first_of(std::string("\n\0", 2), at);
                    if (recordEnd > pieceEnd) recordEnd = pieceEnd;
                    std::vector<size_t> expectedTabs;
                    for (size_t k = at; k < recordEnd && expectedTabs.size() < maxTabs; ++k)
                        if (plain[k] == '\t') expectedTabs.push_back(k - at);
                    ASSERT_TRUE(reader.NextRecord(pRecord, length, tabs.data(), maxTabs, tabCount, maxChars))
                        << form.pName << " at " << at;
                    ASSERT_EQ(std::string(pRecord, length), plain.substr(at, recordEnd - at))
                        << form.pName << " maxChars " << maxChars << " maxTabs " << maxTabs << " at " << at;
                    ASSERT_EQ(std::vector<size_t>(tabs.begin(), tabs.begin() + static_cast<long>(tabCount)),
                              expectedTabs)
                        << form.pName << " maxChars " << maxChars << " maxTabs " << maxTabs << " at " << at;
                    // The next record starts after the whole piece, so a piece's bytes after its
                    // NUL are skipped.
                    at = pieceEnd;
                }
                EXPECT_FALSE(reader.NextRecord(pRecord, length, tabs.data(), maxTabs, tabCount, maxChars));
            }
            const std::vector<std::string> pieces = Pieces(input, maxChars);
            std::string joined;
            for (const std::string& piece : pieces) joined += piece;
            EXPECT_EQ(joined, plain) << form.pName << " maxChars " << maxChars;
        }
    }
}

TEST(ByteMoves, AgreeWithMemcpyAtEveryLength) {
    const std::string source = "0123456789abcdef\x80\xff\t\nXYZghijklmnopqrstuvwxyz!";
    for (size_t n = 0; n <= 8; ++n) {
        // memcpy into a zeroed value leaves the bytes past n zero; LoadBytes must give the same.
        uint64_t expected = 0;
        std::memcpy(&expected, source.data() + 3, n);
        EXPECT_EQ(LoadBytes(source.data() + 3, n), expected) << n;
        // Either byte order's form, on any processor, against the bytes placed one by one.
        uint64_t little = 0, big = 0;
        // In the little-endian form byte k goes to bits 8k and up; in the big-endian form it goes
        // to bits 8(7-k) and up. For n = 1, the byte '3' (0x33) gives 0x33 and 0x33 << 56.
        for (size_t k = 0; k < n; ++k) {
            const uint64_t byte = static_cast<unsigned char>(source[3 + k]);
            little |= byte << (8 * k);
            big |= byte << (8 * (7 - k));
        }
        EXPECT_EQ(LoadBytesIn<ByteOrder::kLittle>(source.data() + 3, n), little) << n;
        EXPECT_EQ(LoadBytesIn<ByteOrder::kBig>(source.data() + 3, n), big) << n;
    }
    for (size_t n = 0; n <= 40; ++n) {
        // Dots on both sides show that CopyBytes writes exactly n bytes at offset 1; at n = 40
        // there are 1 + 40 + 7 = 48 bytes.
        std::string to(48, '.');
        CopyBytes(to.data() + 1, source.data() + 2, n);
        EXPECT_EQ(to, "." + source.substr(2, n) + std::string(47 - n, '.')) << n;
    }
}

TEST(RecordLength, CutsAtFirstNulOrLineEnd) {
    // A CR is not a cut: "a\tb\r\n" has a record of 4 bytes that ends at the LF.
    struct {
        std::string piece;
        size_t length;
    } cases[] = {
        {"abc\n", 3},
        {"abc", 3},
        {"", 0},
        {"\n", 0},
        {std::string("a\0b\n", 4), 1},
        {std::string("ab\n\0", 4), 2},
        {std::string("\0\n", 2), 0},
        {"a\tb\r\n", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(RecordLength(c.piece.data(), c.piece.size()), c.length) << c.piece;
}

}  // namespace
