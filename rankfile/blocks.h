// Records held in memory, in large blocks, and the threads that sort full blocks
// while the input is still being read.
#pragma once

#include <cstddef>
#include <vector>

#include "memory.h"
#include "sortkey.h"
#include "workers.h"

// One block of held records: their entries from the front, in input order, and
// the records from the back. Only Arrange moves records, and only the sorter,
// once the entries are sorted.
class RecordBlock {
public:
    explicit RecordBlock(MemoryArea memory);

    // Takes a record (its text, without line end); false when it does not fit.
    bool Add(const char* text, size_t length, const SortKey& key);

    // Backs the whole block with memory ahead of its use.
    void Prepare() { PrepareMemory(area.Data(), area.Size()); }

    // Puts the records in the order of the entries, so that a merge reads them
    // front to back; pScratch holds as many bytes as the block.
    void Arrange(unsigned char* pScratch);

    Entry* Entries() const { return reinterpret_cast<Entry*>(area.Data()); }
    size_t Count() const { return count; }
    void Clear();

    // Room a block of this size always has for one record of the longest piece.
    static size_t MinimumSize();

private:
    MemoryArea area;
    size_t count = 0;
    unsigned char* pRecords;  // the lowest record; records fill the block downwards
};

// Sorts blocks: on helper threads once there is more than one block, else on the
// caller's thread. Helpers never allocate.
class BlockSorter {
public:
    BlockSorter(const SortKey& key, size_t threads, size_t blockSize);

    // Sorts the block now or later; it must not change until Wait returns.
    void Submit(RecordBlock* pBlock);
    // Has a helper back a block with memory while the caller fills another one;
    // nothing without helpers. The block may be used meanwhile.
    void Prepare(RecordBlock* pBlock);
    bool HasWorkers() const { return workers.Helpers() != 0; }
    // Returns once every block submitted is sorted; the caller helps.
    void Wait() { workers.Wait(); }

private:
    void StartWorkers();
    void SortBlock(RecordBlock* pBlock, size_t worker);

    const SortKey& key;
    size_t threads;
    std::vector<MemoryArea> scratch;  // merge buffer per thread; 0 is the caller's
    Workers workers;                  // after scratch: they stop before it goes
};
