// Merging sorted runs, held in memory or read back from temporary files, into one
// order: equal records come out in the order of their runs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "runfile.h"
#include "sortkey.h"

// A sorted run being merged: its entries from pHead to pEnd, refilled by pReader
// when the run is read back from a file.
struct RunCursor {
    const Entry* pHead = nullptr;
    const Entry* pEnd = nullptr;
    RunReader* pReader = nullptr;
    Entry second;  // the head with the second piece of its key, once a tie needed it
    bool fSecond = false;

    static constexpr long kPrefetchAhead = 4;

    bool Done() const { return pHead == pEnd; }
    void Advance() {
        fSecond = false;
        if (++pHead == pEnd && pReader) pReader->Next(pHead, pEnd);
#if defined(__GNUC__)
        // the record a few entries on, so that it is at hand by the time it heads the run
        if (pEnd - pHead > kPrefetchAhead) __builtin_prefetch(pHead[kPrefetchAhead].pRecord);
#endif
    }
};

// When the runs do not overlap (input in order, or in reversed blocks), the
// order in which writing them one after another gives the merged order; empty
// when they overlap. Only for runs held whole in memory.
std::vector<size_t> ConcatenationOrder(const std::vector<RunCursor>& runs, const SortKey& key);

// A tournament over the heads of the runs: the winner is the least head, the
// earlier run winning a tie.
class LoserTree {
public:
    LoserTree(std::vector<RunCursor>& cursors, const SortKey& sortKey);

    bool Done() const { return runs[winner].Done(); }
    const Entry& Top() const { return *runs[winner].pHead; }
    // Moves past the top record and finds the next winner.
    void Pop();

private:
    bool Beats(size_t a, size_t b) {
        if (runs[a].Done()) return false;
        if (runs[b].Done()) return true;
        int order = SortKey::PieceOrder(*runs[a].pHead, *runs[b].pHead);
        if (order == 0 && SortKey::GoesOn(*runs[a].pHead)) order = TieOrder(runs[a], runs[b]);
        return order < 0 || (order == 0 && a < b);
    }
    int TieOrder(RunCursor& a, RunCursor& b);
    size_t Play(size_t node);

    std::vector<RunCursor>& runs;
    const SortKey& key;
    size_t leaves;              // a power of two; leaves beyond the runs are empty runs
    std::vector<size_t> loser;  // loser[node] for the inner nodes 1 .. leaves - 1
    size_t winner = 0;
};

// Merges the runs, handing each record's entry to put in order; stops early when
// put returns false. False when put stopped it.
template <class Put>
bool MergeRuns(std::vector<RunCursor>& runs, const SortKey& key, Put put) {
    if (runs.empty()) return true;
    std::vector<size_t> order = ConcatenationOrder(runs, key);
    if (!order.empty()) {
        for (size_t r : order)
            for (const Entry* pCur = runs[r].pHead; pCur != runs[r].pEnd; ++pCur)
                if (!put(*pCur)) return false;
        return true;
    }
    LoserTree tree(runs, key);
    for (; !tree.Done(); tree.Pop())
        if (!put(tree.Top())) return false;
    return true;
}
