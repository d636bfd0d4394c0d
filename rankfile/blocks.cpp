#include "blocks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "mergesort.h"
#include "toolframe.h"

namespace {

// Most entries a block of size bytes can hold: every record takes at least its header.
size_t MaxEntries(size_t size) { return size / (sizeof(Entry) + record::kHeader); }

}  // namespace

RecordBlock::RecordBlock(MemoryArea memory) : area(std::move(memory)), pRecords(area.Data() + area.Size()) {}

size_t RecordBlock::MinimumSize() { return 2 * (sizeof(Entry) + record::kHeader + kPieceLength); }

bool RecordBlock::Add(const char* text, size_t length, const SortKey& key) {
    size_t size = record::kHeader + length;
    unsigned char* pEntriesEnd = area.Data() + (count + 1) * sizeof(Entry);
    if (pRecords < pEntriesEnd || static_cast<size_t>(pRecords - pEntriesEnd) < size) return false;
    pRecords -= size;
    std::memcpy(pRecords + record::kHeader, text, length);
    Entry& entry = Entries()[count++];
    record::WriteHeader(pRecords, length);
    key.MakeEntry(text, length, entry);
    entry.pRecord = pRecords;
    return true;
}

void RecordBlock::Arrange(unsigned char* scratch) {
    constexpr size_t kPrefetchAhead = 8;
    Entry* entries = Entries();
    unsigned char* pTo = scratch;
    for (size_t i = 0; i < count; ++i) {
#if defined(__GNUC__)
        if (i + kPrefetchAhead < count) __builtin_prefetch(entries[i + kPrefetchAhead].pRecord);
#endif
        size_t size = record::Size(entries[i].pRecord);
        std::memcpy(pTo, entries[i].pRecord, size);
        entries[i].pRecord = pRecords + (pTo - scratch);
        pTo += size;
    }
    std::memcpy(pRecords, scratch, static_cast<size_t>(pTo - scratch));
}

void RecordBlock::Clear() {
    count = 0;
    pRecords = area.Data() + area.Size();
}

BlockSorter::BlockSorter(const SortKey& sortKey, size_t threadCount, size_t blockSize)
    : key(sortKey), threads(threadCount ? threadCount : 1) {
    // the sort's buffer, then room to put the records in order
    size_t bytes =
        std::max(MergeSorter<Entry, EntryLess>::BufferSize(MaxEntries(blockSize)) * sizeof(Entry), blockSize);
    scratch.emplace_back(bytes);
    if (!scratch[0]) throw std::bad_alloc();
}

BlockSorter::~BlockSorter() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        fStopping = true;
    }
    wake.notify_all();
    for (std::thread& worker : workers) worker.join();
}

void BlockSorter::StartWorkers() {
    // Workers start with the termination signals blocked, so those always reach
    // the main thread, which keeps them out while it sets up a temporary file.
    SignalsHeld held;
    for (size_t i = 1; i < threads; ++i) {
        MemoryArea area(scratch[0].Size());
        if (!area) break;
        scratch.push_back(std::move(area));
        try {
            workers.emplace_back(&BlockSorter::Work, this, i);
        } catch (const std::system_error&) {
            scratch.pop_back();
            break;
        }
    }
    threads = workers.size() + 1;
}

void BlockSorter::Submit(RecordBlock* pBlock) {
    if (threads > 1 && workers.empty()) StartWorkers();
    if (workers.empty()) {
        SortBlock(pBlock, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back({pBlock, false});
    }
    wake.notify_one();
}

void BlockSorter::Prepare(RecordBlock* pBlock) {
    if (workers.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back({pBlock, true});
    }
    wake.notify_one();
}

void BlockSorter::Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!queue.empty()) {
        Job job = queue.front();
        queue.pop_front();
        if (job.fPrepare) continue;  // the block will back itself as it is filled
        lock.unlock();
        SortBlock(job.pBlock, 0);
        lock.lock();
    }
    idle.wait(lock, [this] { return busy == 0; });
}

void BlockSorter::Work(size_t index) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return fStopping || !queue.empty(); });
        if (fStopping) return;  // nobody waits for the blocks any more
        Job job = queue.front();
        queue.pop_front();
        ++busy;
        lock.unlock();
        if (job.fPrepare)
            job.pBlock->Prepare();
        else
            SortBlock(job.pBlock, index);
        lock.lock();
        if (--busy == 0 && queue.empty()) idle.notify_all();
    }
}

void BlockSorter::SortBlock(RecordBlock* pBlock, size_t index) {
    key.Sort(pBlock->Entries(), pBlock->Count(), reinterpret_cast<Entry*>(scratch[index].Data()));
    pBlock->Arrange(scratch[index].Data());
}
