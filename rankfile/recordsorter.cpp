#include "recordsorter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "inblocks.h"
#include "runmerge.h"

namespace {

constexpr size_t kLargestBlock = size_t(8) << 20;
constexpr size_t kSmallestReaderBuffer = size_t(64) << 10;
constexpr size_t kLargestReaderBuffer = size_t(1) << 20;
constexpr size_t kLargestFanIn = 64;
constexpr size_t kRunWriteBuffer = size_t(1) << 20;

std::string TempFolder(const std::string& given) {
    if (!given.empty()) return given;
    const char* pFolder = std::getenv("TMPDIR");
    return pFolder && *pFolder ? pFolder : "/tmp";
}

size_t Threads(const SortLimits& limits) {
    return MachineThreads(limits.threads ? limits.threads : ProcessorsAvailable());
}

size_t Budget(const SortLimits& limits) { return limits.memory ? limits.memory : MachineMemoryBudget(Threads(limits)); }

// Blocks an eighth of the budget, so that one block more or less hardly matters.
size_t BlockSize(size_t budget) { return std::clamp(budget / 8, RecordBlock::MinimumSize(), kLargestBlock); }

// A quarter of the budget buffers the file runs being merged.
size_t FanIn(size_t budget) { return std::clamp<size_t>(budget / 4 / kSmallestReaderBuffer, 2, kLargestFanIn); }

size_t ReaderBuffer(size_t budget) {
    return std::clamp(budget / 4 / FanIn(budget), kSmallestReaderBuffer, kLargestReaderBuffer);
}

}  // namespace

RecordSorter::RecordSorter(const SortKey& sortKey, const SortLimits& limits)
    : key(sortKey),
      budget(Budget(limits)),
      blockSize(BlockSize(budget)),
      blockBudget(budget - std::min(budget, Threads(limits) * blockSize)),
      fanIn(FanIn(budget)),
      readerBuffer(ReaderBuffer(budget)),
      tempFolder(TempFolder(limits.tempFolder)),
      sorter(sortKey, Threads(limits), blockSize),
      pRunFile(new TempFile),
      pSpareFile(new TempFile) {}

bool RecordSorter::Add(const char* text, size_t length) {
    if (held && blocks[held - 1]->Add(text, length, key)) return true;
    if (!StartBlock()) return false;
    blocks[held - 1]->Add(text, length, key);  // an empty block takes the longest piece
    return true;
}

// Hands the full block to the sorter and starts the next one: a block kept from
// before, else a new one while the budget allows, else the held records go to a
// temporary file as a run and their blocks are used again.
bool RecordSorter::StartBlock() {
    if (held) sorter.Submit(blocks[held - 1].get());
    if (held == blocks.size() && !NewBlock()) {
        if (held == 0) throw std::bad_alloc();
        if (!Spill()) return false;
    }
    blocks[held++]->Clear();
    // with workers at hand, one of them backs the block after this one with memory
    if (sorter.HasWorkers() && held == blocks.size() && NewBlock()) sorter.Prepare(blocks.back().get());
    return true;
}

bool RecordSorter::NewBlock() {
    if (!blocks.empty() && (blocks.size() + 1) * blockSize > blockBudget) return false;
    MemoryArea area(blockSize);
    if (!area) return false;
    blocks.push_back(std::make_unique<RecordBlock>(std::move(area)));
    return true;
}

void RecordSorter::AddHeldRuns(std::vector<RunCursor>& cursors) {
    for (size_t b = 0; b < held; ++b) {
        RunCursor cursor;
        cursor.pHead = blocks[b]->Entries();
        cursor.pEnd = cursor.pHead + blocks[b]->Count();
        cursors.push_back(cursor);
    }
}

bool RecordSorter::Spill() {
    sorter.Wait();
    if (!pRunFile->IsOpen() && !OpenRunFile(*pRunFile)) return false;
    std::vector<RunCursor> cursors;
    AddHeldRuns(cursors);
    RunWriter writer(*pRunFile, kRunWriteBuffer);
    MergeRuns(cursors, key, [&](const Entry& entry) { return writer.Put(entry.pRecord); });
    FileRun run;
    if (!writer.Finish(run)) return Fail("Can't write temporary file", *pRunFile);
    fileRuns.push_back(run);
    held = 0;
    return true;
}

// Opens a reader on each run of the run file and puts a cursor on its first record.
void RecordSorter::OpenFileRuns(const std::vector<FileRun>& runs, std::vector<std::unique_ptr<RunReader>>& readers,
                                std::vector<RunCursor>& cursors) {
    for (const FileRun& run : runs) {
        readers.push_back(std::make_unique<RunReader>(*pRunFile, run, key, readerBuffer));
        RunCursor cursor;
        cursor.pReader = readers.back().get();
        cursor.pReader->Next(cursor.pHead, cursor.pEnd);
        cursors.push_back(cursor);
    }
}

bool RecordSorter::MergeFileRuns(const std::vector<FileRun>& group, TempFile& to, FileRun& merged) {
    std::vector<std::unique_ptr<RunReader>> readers;
    std::vector<RunCursor> cursors;
    OpenFileRuns(group, readers, cursors);
    RunWriter writer(to, kRunWriteBuffer);
    MergeRuns(cursors, key, [&](const Entry& entry) { return writer.Put(entry.pRecord); });
    for (const auto& pReader : readers)
        if (pReader->Failed()) return Fail("Can't read temporary file", *pRunFile);
    if (!writer.Finish(merged)) return Fail("Can't write temporary file", to);
    return true;
}

// Merges file runs, fanIn at a time, until no more than fanIn are left.
bool RecordSorter::ReduceFileRuns() {
    while (fileRuns.size() > fanIn) {
        if (!pSpareFile->IsOpen() && !OpenRunFile(*pSpareFile)) return false;
        std::vector<FileRun> merged;
        for (size_t first = 0; first < fileRuns.size(); first += fanIn) {
            size_t last = std::min(first + fanIn, fileRuns.size());
            std::vector<FileRun> group(fileRuns.data() + first, fileRuns.data() + last);
            FileRun run;
            if (!MergeFileRuns(group, *pSpareFile, run)) return false;
            merged.push_back(run);
        }
        fileRuns = merged;
        std::swap(pRunFile, pSpareFile);
        if (!pSpareFile->Clear()) return Fail("Can't write temporary file", *pSpareFile);
    }
    return true;
}

bool RecordSorter::Finish(TextWriter& out) {
    if (held) sorter.Submit(blocks[held - 1].get());
    sorter.Wait();
    if (!ReduceFileRuns()) return false;
    std::vector<std::unique_ptr<RunReader>> readers;
    std::vector<RunCursor> cursors;
    OpenFileRuns(fileRuns, readers, cursors);
    AddHeldRuns(cursors);
    MergeRuns(cursors, key, [&](const Entry& entry) {
        out.PutPlain(record::Text(entry.pRecord), record::Length(entry.pRecord));
        out.NewLine();
        return !out.Failed();
    });
    for (const auto& pReader : readers)
        if (pReader->Failed()) return Fail("Can't read temporary file", *pRunFile);
    return true;
}

bool RecordSorter::OpenRunFile(TempFile& file) {
    if (file.Create(tempFolder)) return true;
    return Fail("Can't create temporary file", file);
}

bool RecordSorter::Fail(const char* pWhat, const TempFile& file) {
    error = std::string(pWhat) + " \"" + file.Path() + "\".";
    return false;
}
