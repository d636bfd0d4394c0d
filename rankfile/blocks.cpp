/*
 * Holds records in memory areas and sorts them, on helper threads when there are any. A
 * RecordBlock writes fixed-size entries upward from the start of its area and record bytes
 * downward from the end, so Add fails once the two would meet. BlockSorter sorts a block's entries
 * with the key into a scratch area, then Arrange copies the records through that same area into
 * entry order. Scratch area 0 is the calling thread's, and each sort uses the area of the worker
 * index it is given.
 */
#include "blocks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mergesort.h"
#include "toolframe.h"

namespace {

// Most entries a block of size bytes can hold: every record takes at least its header.
size_t MaxEntries(size_t size) { return size / (sizeof(Entry) + record::kHeader); }

}  // namespace

RecordBlock::RecordBlock(MemoryArea memory) : area(std::move(memory)), pRecords(area.Data() + area.Size()) {}

// Two entries, each with the header of a record of kPieceLength bytes.
size_t RecordBlock::MinimumSize() { return 2 * (sizeof(Entry) + record::kHeader + kPieceLength); }

bool RecordBlock::Add(const char* text, size_t length, const SortKey& key) {
    size_t size = record::kHeader + length;
    // Room is counted with the new entry included: with count 3 the entries would end at 4 *
    // sizeof(Entry), and the record must fit between there and pRecords.
    unsigned char* pEntriesEnd = area.Data() + (count + 1) * sizeof(Entry);
    // The pointer comparison comes first so that the subtraction is never negative before the cast
    // to size_t.
    if (pRecords < pEntriesEnd || static_cast<size_t>(pRecords - pEntriesEnd) < size) return false;
    pRecords -= size;
    std::memcpy(pRecords + record::kHeader, text, length);
    Entry& entry = Entries()[count++];
    record::WriteHeader(pRecords, length);
    key.MakeEntry(text, length, entry);
    entry.pRecord = pRecords;
    return true;
}

// Copies each record into scratch in sorted entry order, then copies the whole stretch back at
// once. The total is exactly the bytes the records held, so they again end at the area's end.
void RecordBlock::Arrange(unsigned char* pScratch) {
    constexpr size_t kPrefetchAhead = 8;
    Entry* pEntries = Entries();
    unsigned char* pTo = pScratch;
    for (size_t i = 0; i < count; ++i) {
#if defined(__GNUC__)
        // Records are visited in sorted order and lie scattered, so the record eight entries ahead
        // is fetched early.
        if (i + kPrefetchAhead < count) __builtin_prefetch(pEntries[i + kPrefetchAhead].pRecord);
#endif
        size_t size = record::Size(pEntries[i].pRecord);
        std::memcpy(pTo, pEntries[i].pRecord, size);
        // The entry points to where its record will be after the final copy, not to the scratch
        // copy.
        pEntries[i].pRecord = pRecords + (pTo - pScratch);
        pTo += size;
    }
    std::memcpy(pRecords, pScratch, static_cast<size_t>(pTo - pScratch));
}

// Memory is neither released nor cleared; later Adds overwrite it.
void RecordBlock::Clear() {
    count = 0;
    pRecords = area.Data() + area.Size();
}

BlockSorter::BlockSorter(const SortKey& sortKey, size_t threadCount, size_t blockSize)
    : key(sortKey), threads(threadCount ? threadCount : 1) {
    // the sort's buffer, then room to put the records in order
    size_t bytes =
        std::max(MergeSorter<Entry, EntryLess>::BufferSize(MaxEntries(blockSize)) * sizeof(Entry), blockSize);
    // The area is the larger of the merge buffer for the most entries a block can hold and the
    // block itself, because Arrange reuses it as its copy area.
    scratch.emplace_back(bytes);
    // Only the caller's area is required; a helper's area that cannot be had only means fewer
    // helpers.
    if (!scratch[0]) throw std::bad_alloc();
}

void BlockSorter::StartWorkers() {
    for (size_t i = 1; i < threads; ++i) {
        MemoryArea area(scratch[0].Size());
        if (!area) break;
        scratch.push_back(std::move(area));
    }
    // Scratch is cut back to the helpers actually started plus the caller's area. If none start,
    // threads becomes 1 and later Submits do not try again.
    scratch.resize(workers.Start(scratch.size() - 1) + 1);
    threads = scratch.size();
}

void BlockSorter::Submit(RecordBlock* pBlock) {
    // Helpers start only at the first Submit that needs them.
    if (threads > 1 && !HasWorkers()) StartWorkers();
    if (!HasWorkers()) {
        SortBlock(pBlock, 0);
        return;
    }
    workers.Post([this, pBlock](size_t worker) { SortBlock(pBlock, worker); });
}

void BlockSorter::Prepare(RecordBlock* pBlock) {
    // the block backs itself as it is filled if no helper gets to it first
    if (HasWorkers()) workers.Offer([pBlock](size_t) { pBlock->Prepare(); });
}

void BlockSorter::SortBlock(RecordBlock* pBlock, size_t worker) {
    // The scratch area serves the sort first, then Arrange, so both must finish on this thread
    // before another block uses it.
    key.Sort(pBlock->Entries(), pBlock->Count(), reinterpret_cast<Entry*>(scratch[worker].Data()));
    pBlock->Arrange(scratch[worker].Data());
}
