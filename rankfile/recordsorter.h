// The sort of all input records: held in memory up to a budget, sorted in blocks
// on all threads, written to temporary files as sorted runs past the budget, and
// merged into one stable order at the end.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "blocks.h"
#include "runfile.h"
#include "runmerge.h"
#include "sortkey.h"
#include "textstream.h"

// How much of the machine a sort may use. Zero or empty means: as the machine allows.
struct SortLimits {
    size_t memory = 0;       // bytes of records held before sorted runs go to temporary files
    size_t threads = 0;      // threads that sort
    std::string tempFolder;  // where temporary files go; else $TMPDIR, else /tmp
};

class RecordSorter {
public:
    RecordSorter(const SortKey& sortKey, const SortLimits& limits);
    RecordSorter(const RecordSorter&) = delete;
    RecordSorter& operator=(const RecordSorter&) = delete;

    // Takes a record (its text, without line end). False after a temporary file
    // failed (Error tells); throws std::bad_alloc when no block can be had.
    bool Add(const char* text, size_t length);
    // Writes every record in order, each followed by a line end. False after a
    // temporary file failed; a failed write to out just ends the output early.
    bool Finish(TextWriter& out);
    const std::string& Error() const { return error; }

private:
    bool StartBlock();
    bool NewBlock();
    bool Spill();
    bool ReduceFileRuns();
    void OpenFileRuns(const std::vector<FileRun>& runs, std::vector<std::unique_ptr<RunReader>>& readers,
                      std::vector<RunCursor>& cursors);
    bool MergeFileRuns(const std::vector<FileRun>& group, TempFile& to, FileRun& merged);
    void AddHeldRuns(std::vector<RunCursor>& cursors);
    bool OpenRunFile(TempFile& file);
    bool Fail(const char* pWhat, const TempFile& file);

    const SortKey& key;
    size_t budget;
    size_t blockSize;
    size_t blockBudget;   // the budget less the room each sorting thread keeps to put a block's records in order
    size_t fanIn;         // most file runs merged at once
    size_t readerBuffer;  // bytes read at a time from each file run
    std::string tempFolder;
    std::vector<std::unique_ptr<RecordBlock>> blocks;  // held[0, held) have records
    size_t held = 0;
    BlockSorter sorter;  // after the blocks: its workers stop before the blocks go
    std::unique_ptr<TempFile> pRunFile;
    std::unique_ptr<TempFile> pSpareFile;  // for merging file runs when there are too many
    std::vector<FileRun> fileRuns;
    std::string error;
};
