// The HTML table body: groups of records that share a join value, and the
// text of one table row.
#pragma once

#include <string>

#include "toolframe.h"

// How WriteRow renders cells; set once from the command line.
struct RowSettings {
    bool fMarkup = false;  // field text goes out unescaped
    bool fAlign = false;   // VALIGN= is written into every row start tag
    std::string align;
    int anchorField = 0;  // cells of this field carry an anchor; 0: none
};

// Record lines for the groups. Freed lines are kept for reuse, a few at most, so
// memory stays at one group plus the look-ahead record.
class LinePool {
public:
    LinePool() = default;
    ~LinePool();
    LinePool(const LinePool&) = delete;
    LinePool& operator=(const LinePool&) = delete;

    KestoLine* Take();
    void Give(KestoLine* pLine);
    // Gives back a whole chain linked through pNext.
    void GiveChain(KestoLine* pFirst);

private:
    static constexpr int kMaxSpare = 4;
    KestoLine* pSpare = nullptr;
    int spares = 0;
};

// Reads standard input as groups of consecutive records with equal join values
// (case folded), keeping one record of look-ahead between calls.
class GroupReader {
public:
    GroupReader(Tool& tool, LinePool& pool) : tool(tool), pool(pool) {}
    ~GroupReader();
    GroupReader(const GroupReader&) = delete;
    GroupReader& operator=(const GroupReader&) = delete;

    // Number of records in the next group, chained from pFirst in input order;
    // 0 and null at end of input. The caller owns the records (give them back to
    // the pool). Join field 0: every group is one record.
    long long ReadGroup(int joinField, KestoLine*& pFirst);

private:
    Tool& tool;
    LinePool& pool;
    KestoLine* pLookAhead = nullptr;
};

// One table row: the cell letter is 'D' or 'H'. The join field's cell is left
// out with row span 0, plain with 1, and spans rowSpan rows from 2 on.
void WriteRow(TextWriter& out, const RowSettings& settings, const KestoLine& line, char cellLetter, int joinField,
              long long rowSpan);

// Writes the group's rows in order (the first spanning count rows) and gives
// every record back to the pool once its row is written.
void WriteGroup(TextWriter& out, const RowSettings& settings, int joinField, KestoLine* pFirst, long long count,
                LinePool& pool);
