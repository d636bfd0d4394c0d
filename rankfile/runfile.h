// Sorted runs kept in temporary files while the input is larger than memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sortkey.h"

// A temporary file that is removed as soon as it is made: it lives on as an open
// descriptor only, so nothing is left behind however the program ends.
class TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Makes the file in folder; false when it cannot.
    bool Create(const std::string& folder);
    bool IsOpen() const { return fd >= 0; }
    // The name the file had, for messages.
    const std::string& Path() const { return path; }

    // Appends bytes; false when they could not all be written.
    bool Append(const void* pCur, size_t n);
    // Reads n bytes at offset; false unless all of them came.
    bool ReadAt(void* pCur, size_t n, uint64_t offset) const;
    uint64_t Size() const { return size; }
    // Empties the file for reuse.
    bool Clear();

private:
    int fd = -1;
    std::string path;
    uint64_t size = 0;
};

// A stretch of a temporary file holding sorted records.
struct FileRun {
    uint64_t offset;
    uint64_t bytes;
};

// Writes records, as they are held, to the end of a temporary file.
class RunWriter {
public:
    RunWriter(TempFile& file, size_t bufferSize);
    // Appends a record; false once a write failed.
    bool Put(const unsigned char* pRecord);
    // Writes what is buffered and returns the run written; false once a write failed.
    bool Finish(FileRun& run);

private:
    bool Drain();

    TempFile& file;
    std::vector<unsigned char> buffer;
    size_t used = 0;
    uint64_t start;
    bool fFailed = false;
};

// Reads a run back a buffer at a time and makes entries for its records.
class RunReader {
public:
    RunReader(const TempFile& file, FileRun run, const SortKey& key, size_t bufferSize);
    // Entries of the next records in [*pBegin, *pEnd); false at the end of the run
    // or when a read failed (Failed tells). Earlier entries become invalid.
    bool Next(const Entry*& pBegin, const Entry*& pEnd);
    bool Failed() const { return fFailed; }

private:
    const TempFile& file;
    const SortKey& key;
    uint64_t next;  // file offset of the first byte not yet read
    uint64_t end;
    std::vector<unsigned char> buffer;
    size_t begin = 0;  // first byte of the buffer not yet made into an entry
    size_t filled = 0;
    std::vector<Entry> entries;
    bool fFailed = false;
};
