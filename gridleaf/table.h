// The HTML table body: groups of records that share a join value, and the
// text of one table row.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolframe.h"

// How WriteRow renders cells; set once from the command line.
struct RowSettings {
    bool fMarkup = false;  // field text goes out unescaped
    bool fAlign = false;   // VALIGN= is written into every row start tag
    std::string align;
    int anchorField = 0;  // cells of this field carry an anchor; 0: none
};

// Records kept as text: each record's fields joined by TAB and ended by LF, one
// after another in a few large blocks. Costs about the records' own size.
class RecordStore {
public:
    RecordStore() = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    void Append(const KestoLine& line);
    // Forgets every record and gives back all blocks but the first.
    void Clear();
    // Calls visit(text, length) for every record in order (length without the LF).
    template <class Visit>
    void ForEach(Visit visit) const;

private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t size;
        size_t used;
    };
    std::vector<Block> blocks;
};

// Reads standard input as groups of consecutive records with equal join values
// (case folded), keeping one record of look-ahead between calls. A group's first
// record stays split; the later ones wait in a RecordStore until written.
class GroupReader {
public:
    explicit GroupReader(Tool& tool) : rTool(tool) {}
    GroupReader(const GroupReader&) = delete;
    GroupReader& operator=(const GroupReader&) = delete;

    // Reads the next group and returns its number of records, 0 at end of input.
    // Join field 0: every group is one record.
    long long ReadGroup(int joinField);

    // The group's records, valid until the next ReadGroup.
    const KestoLine& First() const { return *pFirst; }
    // Calls visit(const KestoLine&) for every record after the first, in order.
    template <class Visit>
    void ForEachLater(Visit visit);

private:
    // The one of the three slots that is neither a nor b.
    KestoLine* OtherSlot(const KestoLine* a, const KestoLine* b) {
        for (KestoLine& slot : slots)
            if (&slot != a && &slot != b) return &slot;
        return nullptr;
    }

    Tool& rTool;
    KestoLine slots[3];
    KestoLine* pFirst = &slots[0];      // the group's first record
    KestoLine* pLast = &slots[0];       // its last record, for the join compare
    KestoLine* pLookAhead = &slots[1];  // read, not yet part of a group
    bool fLookAhead = false;
    RecordStore later;  // records after the first
    KestoLine scratch;  // a later record split again for writing
};

// One table row: the cell letter is 'D' or 'H'. The join field's cell is left
// out with row span 0, plain with 1, and spans rowSpan rows from 2 on.
void WriteRow(TextWriter& out, const RowSettings& settings, const KestoLine& line, char cellLetter, int joinField,
              long long rowSpan);

// Writes the group just read: the first row spans count rows, the later rows
// leave the join field's cell out.
void WriteGroup(TextWriter& out, const RowSettings& settings, int joinField, GroupReader& group, long long count);

template <class Visit>
void RecordStore::ForEach(Visit visit) const {
    for (const Block& block : blocks) {
        const char* p = block.data.get();
        const char* end = p + block.used;
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            visit(p, static_cast<size_t>(lf - p));
            p = lf + 1;
        }
    }
}

template <class Visit>
void GroupReader::ForEachLater(Visit visit) {
    later.ForEach([&](const char* text, size_t length) {
        scratch.Set(text, length);
        visit(static_cast<const KestoLine&>(scratch));
    });
}
