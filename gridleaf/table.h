// The HTML table body: groups of records that share a join value, and the
// text of one table row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "inblocks.h"
#include "tabscan.h"
#include "toolframe.h"

// How RowWriter renders cells; set once from the command line.
struct RowSettings {
    bool fMarkup = false;  // field text goes out unescaped
    bool fAlign = false;   // VALIGN= is written into every row start tag
    std::string align;
    int anchorField = 0;           // cells of this field carry an anchor; 0: none
    EscapeScan pEscape = nullptr;  // the escaping form; null: the processor's chosen one
    MarkupScan pMarkup = nullptr;  // the search for what escaping replaces; null: the chosen one
};

// Table rows, rendered as settings say. The row start and the cell tags are made
// once; a row is built whole, its line ends already those of the writer it goes
// to (ending).
class RowWriter {
public:
    RowWriter(const RowSettings& settings, LineEnding ending);

    // One table row: the cell letter is 'D' or 'H'. The join field's cell is left
    // out with row span 0, plain with 1, and spans rowSpan rows from 2 on.
    void Write(TextWriter& out, const FieldCuts& record, char cellLetter, int joinField, long long rowSpan) const;
    // A row without cells, as a never-set title line gives.
    void WriteEmpty(TextWriter& out) const;

private:
    // Room a row can take at most, with slack for the 16-byte stores.
    size_t Most(const FieldCuts& record) const;
    // Rendering with the escaping form kEscape inlined, or with pEscape when it is null.
    template <EscapeScan kEscape>
    char* Render(char* pOut, const FieldCuts& record, char cellLetter, int joinField, long long rowSpan) const;
    // Render and Cell with the line end fixed at compile time.
    template <LineEnding kEnding, EscapeScan kEscape>
    char* RenderEnded(char* pOut, const FieldCuts& record, char cellLetter, int joinField, long long rowSpan) const;
    template <LineEnding kEnding, EscapeScan kEscape>
    char* Cell(char* pOut, const char* text, size_t length, char cellLetter, int field, int joinField,
               long long rowSpan) const;
    // Whether kEscape names a form (nullptr: the writer's own, through pEscape);
    // a specialisation, since a function's address is no constant to compare.
    template <EscapeScan kEscape>
    struct Named : std::true_type {};
    template <EscapeScan kEscape>
    char* Escape(char* pOut, const char* text, size_t length) const {
        if constexpr (Named<kEscape>::value)
            return kEscape(pOut, text, length);
        else
            return pEscape(pOut, text, length);
    }
    using Renderer = char* (RowWriter::*)(char* pOut, const FieldCuts& record, char cellLetter, int joinField,
                                          long long rowSpan) const;

    bool fMarkup;
    int anchorField;
    EscapeScan pEscape;
    MarkupScan pMarkup;
    Renderer pRender;  // Render for pEscape
    LineEnding lineEnding;
    std::string rowStart;  // line end, the TR tag, line end
    // Between two plain cells of letter D ([0]) and H ([1]): the end tag, a line
    // end and the next start tag, the rest zero.
    char cellsBetween[2][16] = {};
};

// nullptr names no form: the writer escapes through pEscape.
template <>
struct RowWriter::Named<nullptr> : std::false_type {};

// Records kept as text: each record ended by LF, one after another in a few large
// blocks, each with kReadSlack bytes behind, as a reader's records have. Costs about the records' own size.
class RecordStore {
public:
    RecordStore() = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    void Append(const char* text, size_t length);
    // Forgets every record and gives back all blocks but the first.
    void Clear();
    // Calls visit(text, length) for every record in order (length without the LF).
    template <class Visit>
    void ForEach(Visit visit) const;

private:
    struct Block {
        std::unique_ptr<char[]> pData;
        size_t size;
        size_t used;
    };
    std::vector<Block> blocks;
};

// A group of records with equal join values (case folded) being collected: its
// records are copied, and cut again when they are visited.
class Group {
public:
    long long Count() const { return count; }
    // The bytes of the records kept, a LF each included.
    size_t Bytes() const { return bytes; }
    // True when record belongs to the group (which has had a record since it was made).
    bool Takes(const FieldCuts& record, int joinField) const;
    bool Takes(const char* text, size_t length, int joinField);
    void Add(const FieldCuts& record, int joinField);
    void Add(const char* text, size_t length, int joinField);
    // Forgets the records; Takes still answers for the join value they had.
    void Clear();
    // Calls visit(const FieldCuts&) for every record in order.
    template <class Visit>
    void ForEach(Visit visit);

    // The group's rows: the first spans count rows, the later ones leave the join
    // field's cell out.
    void Write(TextWriter& out, const RowWriter& rows, int joinField);
    // Writes the records as they were read, each ended by LF.
    void WriteText(TextWriter& out) const;

private:
    RecordStore records;
    std::string key;  // the first record's join field
    long long count = 0;
    size_t bytes = 0;
    FieldCuts cuts;  // a record of the group, cut again
};

// Rows built a block of input at a time, on one thread or several, and placed
// in tables in input order. Each block's rows are written as frames: a header (the body's bytes and the number of
// entries, 8 bytes each), the body, and an entry for each group in it, which
// holds the group's rows or, for a group that may go on in the next or the
// previous block, its records as read. Whoever joins the frames in order decides
// where tables break and writes the records of such groups as rows.
struct FrameEntry {
    static constexpr uint64_t kRecords = uint64_t{1} << 63;  // in count: records, not rows
    uint64_t end;                                            // where the group's bytes end in the body
    uint64_t count;                                          // records in the group, with kRecords
};
constexpr size_t kFrameHeader = 16;

// A frame ends after the entry that takes its body past this many bytes.
constexpr size_t kFrameBody = size_t(128) << 10;

// The filter of one thread: frames of the rows of every record it reads. With
// pDeliver, each frame is handed to it as soon as it ends, and out holds no
// more than one; reading stops once it returns false.
class FrameFilter {
public:
    FrameFilter(const RowWriter& rows, int joinField, size_t bodySize = kFrameBody,
                const BlockDelivery* pDeliverTo = nullptr)
        : rowWriter(rows), join(joinField), frameBody(bodySize), pDeliver(pDeliverTo) {}

    int Run(TextReader& in, TextWriter& out);

private:
    void Begin(TextWriter& out);
    void End(TextWriter& out);
    // Hands the frames in out on, with pDeliver; false once the run is to stop.
    bool HandOn(TextWriter& out);
    void AddEntry(TextWriter& out, uint64_t count);
    // Ends the open group: as rows, or as its records when it may go on elsewhere.
    void EndGroup(TextWriter& out, bool fRecords);

    const RowWriter& rowWriter;
    const int join;
    const size_t frameBody;
    const BlockDelivery* pDeliver;
    FieldCuts record;
    Group group;
    std::vector<FrameEntry> entries;
    size_t frameStart = 0;
    size_t bodyStart = 0;
};

template <class Visit>
void RecordStore::ForEach(Visit visit) const {
    for (const Block& block : blocks) {
        const char* pCur = block.pData.get();
        const char* pEnd = pCur + block.used;
        while (pCur < pEnd) {
            const char* pLf = static_cast<const char*>(std::memchr(pCur, '\n', static_cast<size_t>(pEnd - pCur)));
            visit(pCur, static_cast<size_t>(pLf - pCur));
            pCur = pLf + 1;
        }
    }
}

template <class Visit>
void Group::ForEach(Visit visit) {
    records.ForEach([&](const char* text, size_t length) {
        cuts.Cut(text, length);
        visit(static_cast<const FieldCuts&>(cuts));
    });
}
