#include "runmerge.h"

std::vector<size_t> ConcatenationOrder(const std::vector<RunCursor>& runs, const SortKey& key) {
    std::vector<size_t> order;
    for (size_t r = 0; r < runs.size(); ++r) {
        if (runs[r].pReader) return {};
        if (!runs[r].Done()) order.push_back(r);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return key.Less(*runs[a].pHead, *runs[b].pHead); });
    for (size_t i = 1; i < order.size(); ++i) {
        size_t before = order[i - 1], after = order[i];
        const Entry& last = *(runs[before].pEnd - 1);
        const Entry& first = *runs[after].pHead;
        // an earlier run may be followed by one starting with an equal record; a
        // later run must end strictly before the run it is put in front of
        bool fFits = before < after ? !key.Less(first, last) : key.Less(last, first);
        if (!fFits) return {};
    }
    return order;
}

LoserTree::LoserTree(std::vector<RunCursor>& cursors, const SortKey& sortKey) : runs(cursors), key(sortKey) {
    leaves = 1;
    while (leaves < runs.size()) leaves *= 2;
    // leaves past the last run stand for empty runs: one empty cursor serves them all
    runs.push_back(RunCursor());
    loser.assign(leaves, runs.size() - 1);
    winner = leaves > 1 ? Play(1) : 0;
}

// Heads that tie on their first pieces: each head's second piece is taken once
// and kept while it stays the head.
int LoserTree::TieOrder(RunCursor& a, RunCursor& b) {
    for (RunCursor* pCursor : {&a, &b}) {
        if (pCursor->fSecond) continue;
        pCursor->second = *pCursor->pHead;
        key.TakePiece(pCursor->second, 1);
        pCursor->fSecond = true;
    }
    int order = SortKey::PieceOrder(a.second, b.second);
    if (order || !SortKey::GoesOn(a.second)) return order;
    return key.CompareRecords(a.pHead->pRecord, b.pHead->pRecord);
}

size_t LoserTree::Play(size_t node) {
    if (node >= leaves) return std::min(node - leaves, runs.size() - 1);
    size_t left = Play(2 * node), right = Play(2 * node + 1);
    if (Beats(right, left)) std::swap(left, right);
    loser[node] = right;
    return left;
}

void LoserTree::Pop() {
    runs[winner].Advance();
    size_t current = winner;
    for (size_t node = (leaves + winner) / 2; node >= 1; node /= 2) {
        if (Beats(loser[node], current)) std::swap(loser[node], current);
    }
    winner = current;
}
