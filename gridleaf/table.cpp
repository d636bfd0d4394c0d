#include "table.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "htmlescape.h"

namespace {
constexpr size_t kFirstBlock = 1 << 16;
constexpr size_t kLargestBlock = 1 << 24;

template <size_t N>
inline char* Append(char* pOut, const char (&text)[N]) {
    std::memcpy(pOut, text, N - 1);
    return pOut + N - 1;
}

inline char* Append(char* pOut, const char* text, size_t length) {
    std::memcpy(pOut, text, length);
    return pOut + length;
}

// True when text holds one of the bytes that keep a field from being an anchor name.
inline bool RefusesAnchor(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '"' || c == '<' || c == '>' || c == '#') return true;
    }
    return false;
}

}  // namespace

RowWriter::RowWriter(const RowSettings& settings, LineEnding ending)
    : fMarkup(settings.fMarkup),
      anchorField(settings.anchorField),
      pEscape(settings.pEscape ? settings.pEscape : ChosenScan().pEscape),
      pMarkup(settings.pMarkup ? settings.pMarkup : ChosenScan().pMarkup),
      pRender(&RowWriter::Render<nullptr>),
      lineEnding(ending) {
    // The table's escaping forms inlined, any other called.
    if (pEscape == EscapeWords) pRender = &RowWriter::Render<EscapeWords>;
#if defined(__SSE2__)
    if (pEscape == EscapeSse2) pRender = &RowWriter::Render<EscapeSse2>;
#endif
    // Made once, not a byte at a time for every row: a word read back from such
    // stores waits for them.
    for (const char cellLetter : {'D', 'H'}) {
        char* const between = cellsBetween[cellLetter == 'H'];
        const size_t end = static_cast<size_t>(PutLineEnd(between + 5, lineEnding) - between);
        std::memcpy(between, "</T", 3);
        between[3] = cellLetter;
        between[4] = '>';
        std::memcpy(between + end, "<T", 2);
        between[end + 2] = cellLetter;
        between[end + 3] = '>';
    }
    // Rendered once with the writer's line ends: the alignment is text too.
    std::string text = "\n<TR";
    if (settings.fAlign) text += " VALIGN=" + settings.align;
    text += ">\n";
    for (char c : text) {
        if (c == '\n') {
            char lineEnd[TextWriter::kLongestLineEnd];
            rowStart.append(lineEnd, static_cast<size_t>(PutLineEnd(lineEnd, lineEnding) - lineEnd));
        } else {
            rowStart += c;
        }
    }
}

size_t RowWriter::Most(const FieldCuts& record) const {
    // Every byte escaped (5 bytes) or also in an anchor name, the tags of every
    // cell, and the row's own tags; RoomFor adds the line ends.
    return rowStart.size() + 64 * static_cast<size_t>(record.Found()) + 6 * record.Length() + 48;
}

template <LineEnding kEnding, EscapeScan kEscape>
char* RowWriter::Cell(char* pOut, const char* text, size_t length, char cellLetter, int field, int joinField,
                      long long rowSpan) const {
    if (field == joinField && rowSpan != 1) {
        if (rowSpan == 0) return pOut;
        pOut += std::snprintf(pOut, 48, "<T%c ROWSPAN=%lld>", cellLetter, rowSpan);
    } else {
        pOut = Append(pOut, "<T");
        *pOut++ = cellLetter;
        *pOut++ = '>';
    }
    if (length == 0) {
        pOut = Append(pOut, "&nbsp;");
    } else {
        const bool fAnchor = field == anchorField && !RefusesAnchor(text, length);
        if (fAnchor) {
            pOut = Append(pOut, "<A NAME=\"");
            pOut = Append(pOut, text, length);
            pOut = Append(pOut, "\">");
        }
        pOut = fMarkup ? CopyInBlocks(pOut, text, length) : Escape<kEscape>(pOut, text, length);
        if (fAnchor) pOut = Append(pOut, "</A>");
    }
    pOut = Append(pOut, "</T");
    *pOut++ = cellLetter;
    return PutLineEnd(Append(pOut, ">"), kEnding);
}

template <EscapeScan kEscape>
char* RowWriter::Render(char* pOut, const FieldCuts& record, char cellLetter, int joinField, long long rowSpan) const {
    return lineEnding == LineEnding::kCrLf
               ? RenderEnded<LineEnding::kCrLf, kEscape>(pOut, record, cellLetter, joinField, rowSpan)
               : RenderEnded<LineEnding::kLf, kEscape>(pOut, record, cellLetter, joinField, rowSpan);
}

template <LineEnding kEnding, EscapeScan kEscape>
char* RowWriter::RenderEnded(char* pOut, const FieldCuts& record, char cellLetter, int joinField,
                             long long rowSpan) const {
    pOut = Append(pOut, rowStart.data(), rowStart.size());
    const char* text = record.Text();
    const size_t* pTabs = record.Tabs();
    const auto fields = static_cast<size_t>(record.Found());
    const size_t tabCount = fields - 1;
    const auto plain = [](int field, size_t count) { return field < 1 || static_cast<size_t>(field) > count; };
    if (plain(joinField, fields) && plain(anchorField, fields)) {
        // Plain cells only: each cell's end and the next one's start are stored
        // as one, and the pointer moved by their length.
        constexpr size_t kEnd = 5 + static_cast<size_t>(kEnding);  // where the next cell starts
        const char* const between = cellsBetween[cellLetter == 'H'];
        std::memcpy(pOut, between + kEnd, 4);
        pOut += 4;
        // A record with nothing to escape (most are) is copied cell by cell.
        const bool fCopy = fMarkup || pMarkup(text, record.Length()) == record.Length();
        size_t start = 0;
        for (size_t i = 0; i < fields; ++i) {
            const size_t end = i < tabCount ? pTabs[i] : record.Length();
            const size_t length = end - start;
            if (length == 0) {
                std::memcpy(pOut, "&nbsp;\0", 8);
                pOut += 6;
            } else {
                pOut = fCopy ? CopyInBlocks(pOut, text + start, length) : Escape<kEscape>(pOut, text + start, length);
            }
            std::memcpy(pOut, between, 16);
            pOut += kEnd + 4;
            start = end + 1;
        }
        // The last cell's end stands; the start behind it is overwritten.
        return PutLineEnd(Append(pOut - 4, "</TR>"), kEnding);
    }
    size_t start = 0;
    for (size_t i = 0; i < fields; ++i) {
        const size_t end = i < tabCount ? pTabs[i] : record.Length();
        pOut = Cell<kEnding, kEscape>(pOut, text + start, end - start, cellLetter, static_cast<int>(i) + 1, joinField,
                                      rowSpan);
        start = end + 1;
    }
    return PutLineEnd(Append(pOut, "</TR>"), kEnding);
}

void RowWriter::Write(TextWriter& out, const FieldCuts& record, char cellLetter, int joinField,
                      long long rowSpan) const {
    const size_t most = Most(record);
    const size_t lineEnds = static_cast<size_t>(record.Found()) + 2;
    if (char* pRoom = out.RoomFor(most, lineEnds)) {
        out.Commit(static_cast<size_t>((this->*pRender)(pRoom, record, cellLetter, joinField, rowSpan) - pRoom));
        return;
    }
    // Longer than the writer's buffer: built aside.
    static thread_local std::vector<char> buffer;
    const size_t room = TextWriter::RoomWithSlack(most, lineEnds);
    if (buffer.size() < room) buffer.resize(room);
    char* pEnd = (this->*pRender)(buffer.data(), record, cellLetter, joinField, rowSpan);
    out.PutWritten(buffer.data(), static_cast<size_t>(pEnd - buffer.data()));
}

void RowWriter::WriteEmpty(TextWriter& out) const {
    out.PutWritten(rowStart.data(), rowStart.size());
    out.PutWritten("</TR>", 5);
    out.NewLine();
}

void RecordStore::Append(const char* text, size_t length) {
    const size_t need = length + 1;
    if (blocks.empty() || blocks.back().size - blocks.back().used < need) {
        size_t size = blocks.empty() ? kFirstBlock : std::min(blocks.back().size * 2, kLargestBlock);
        size = std::max(size, need);
        blocks.push_back(Block{std::unique_ptr<char[]>(new char[size + kReadSlack]()), size, 0});
    }
    Block& block = blocks.back();
    char* pTo = block.pData.get() + block.used;
    std::memcpy(pTo, text, length);
    pTo[length] = '\n';
    block.used += need;
}

void RecordStore::Clear() {
    if (blocks.size() > 1) blocks.resize(1);
    if (!blocks.empty()) blocks.front().used = 0;
}

bool Group::Takes(const FieldCuts& record, int joinField) const {
    const size_t length = record.FieldLength(joinField);
    return length == key.size() && EqualsFolded(record.Field(joinField), key.data(), length);
}

bool Group::Takes(const char* text, size_t length, int joinField) {
    cuts.Cut(text, length);
    return Takes(cuts, joinField);
}

void Group::Add(const FieldCuts& record, int joinField) {
    if (count == 0) {
        key.assign(record.Field(joinField), record.FieldLength(joinField));
    }
    records.Append(record.Text(), record.Length());
    bytes += record.Length() + 1;
    ++count;
}

void Group::Add(const char* text, size_t length, int joinField) {
    if (count == 0) {
        cuts.Cut(text, length);
        key.assign(cuts.Field(joinField), cuts.FieldLength(joinField));
    }
    records.Append(text, length);
    bytes += length + 1;
    ++count;
}

void Group::Clear() {
    records.Clear();
    count = 0;
    bytes = 0;
}

void Group::Write(TextWriter& out, const RowWriter& rows, int joinField) {
    long long rowSpan = count;
    ForEach([&](const FieldCuts& record) {
        rows.Write(out, record, 'D', joinField, rowSpan);
        rowSpan = 0;
    });
}

void Group::WriteText(TextWriter& out) const {
    records.ForEach([&](const char* text, size_t length) {
        out.PutWritten(text, length);
        out.PutWritten("\n", 1);
    });
}

int FrameFilter::Run(TextReader& in, TextWriter& out) {
    Begin(out);
    // The first group may go on from the block before; there is none when the
    // filter reads the whole input.
    bool fFirst = pDeliver == nullptr;
    bool fSpilled = false;  // the open group's first records went out as records
    while (record.Read(in, kPieceLength)) {
        if (join == 0) {
            rowWriter.Write(out, record, 'D', 0, 1);
            AddEntry(out, 1);
        } else {
            if ((group.Count() || fSpilled) && !group.Takes(record, join)) {
                if (group.Count()) EndGroup(out, fFirst || fSpilled);
                fFirst = fSpilled = false;
            }
            group.Add(record, join);
            // A group larger than a frame goes on as its records, a frame's
            // worth at a time: the joiner holds them, and no more is kept here.
            if (group.Bytes() >= frameBody) {
                EndGroup(out, true);
                fSpilled = true;
            }
        }
        // A frame ends once its body is full, and before a read that may wait
        // for input: what was read so far goes out meanwhile.
        if (out.Size() - bodyStart >= frameBody || (pDeliver && !in.Buffered() && !entries.empty())) {
            End(out);
            if (!HandOn(out)) return 0;
            Begin(out);
        }
    }
    // The last group may go on in the next block, or lack records a failed read
    // cut off: the joiner decides.
    if (group.Count()) EndGroup(out, true);
    End(out);
    HandOn(out);
    return 0;
}

bool FrameFilter::HandOn(TextWriter& out) {
    if (!pDeliver) return true;
    const bool fGoOn = (*pDeliver)(out.Data(), out.Size());
    out.Clear();
    return fGoOn;
}

void FrameFilter::Begin(TextWriter& out) {
    frameStart = out.Size();
    out.Room(kFrameHeader);
    out.Commit(kFrameHeader);
    bodyStart = out.Size();
    entries.clear();
}

void FrameFilter::End(TextWriter& out) {
    const uint64_t header[2] = {out.Size() - bodyStart, entries.size()};
    out.PutWritten(reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof(FrameEntry));
    // The header's room, reached back from the end of what the writer holds.
    char* pEnd = out.Room(0);
    std::memcpy(pEnd - (out.Size() - frameStart), header, sizeof header);
}

void FrameFilter::AddEntry(TextWriter& out, uint64_t count) {
    // Set field by field: an entry built aside is copied as one 16-byte word,
    // which waits for the two stores that built it.
    FrameEntry& entry = entries.emplace_back();
    entry.end = out.Size() - bodyStart;
    entry.count = count;
}

void FrameFilter::EndGroup(TextWriter& out, bool fRecords) {
    if (fRecords) {
        group.WriteText(out);
        AddEntry(out, static_cast<uint64_t>(group.Count()) | FrameEntry::kRecords);
    } else {
        group.Write(out, rowWriter, join);
        AddEntry(out, static_cast<uint64_t>(group.Count()));
    }
    group.Clear();
}
