/*
 * Keeps sorted runs in temporary files that are unlinked as soon as they are made. RunWriter
 * buffers records and appends them, so each run is the stretch of the file written since the
 * writer was built. RunReader pulls a run back with positioned reads into its own buffer and turns
 * each whole record there into an entry keyed by its first piece.
 */
#include "runfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "signalsheld.h"
#include "toolframe.h"

TempFile::~TempFile() {
    if (fd >= 0) close(fd);
}

// mkstemp replaces the XXXXXX in name, so path is copied back from name once the file exists.
bool TempFile::Create(const std::string& folder) {
    path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += "rankfileXXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    {
        // no termination signal may end the program between making the file and removing it
        SignalsHeld held;
        fd = mkstemp(name.data());
        if (fd >= 0) unlink(name.data());
    }
    if (fd < 0) return false;
    path.assign(name.data());
    return true;
}

// size grows by what was written even on a short write, so it stays the file's end.
bool TempFile::Append(const void* pCur, size_t n) {
    size_t put = WriteAll(fd, static_cast<const char*>(pCur), n);
    size += put;
    return put == n;
}

// Interrupted reads are retried; an error or end of file (a read of 0 bytes) fails the call.
bool TempFile::ReadAt(void* pCur, size_t n, uint64_t offset) const {
    char* pBytes = static_cast<char*>(pCur);
    while (n) {
        ssize_t got = ::pread(fd, pBytes, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        pBytes += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// Resetting size to 0 makes the next RunWriter's run start at offset 0.
bool TempFile::Clear() {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return false;
    size = 0;
    return true;
}

// The buffer holds at least one longest record, so a record always fits after a drain.
RunWriter::RunWriter(TempFile& tempFile, size_t bufferSize)
    : file(tempFile), buffer(std::max(bufferSize, kPieceLength + record::kHeader)), start(tempFile.Size()) {}

bool RunWriter::Put(const unsigned char* pRecord) {
    size_t size = record::Size(pRecord);
    if (buffer.size() - used < size && !Drain()) return false;
    std::memcpy(buffer.data() + used, pRecord, size);
    used += size;
    return true;
}

bool RunWriter::Drain() {
    // After one failed write every later drain fails too, and buffered bytes are dropped.
    if (!fFailed && used && !file.Append(buffer.data(), used)) fFailed = true;
    used = 0;
    return !fFailed;
}

bool RunWriter::Finish(FileRun& run) {
    if (!Drain()) return false;
    run = {start, file.Size() - start};
    return true;
}

// Two longest records' room lets a record cut by the last read be kept while a whole next one is
// read behind it.
RunReader::RunReader(const TempFile& tempFile, FileRun run, const SortKey& sortKey, size_t bufferSize)
    : file(tempFile),
      key(sortKey),
      next(run.offset),
      end(run.offset + run.bytes),
      buffer(std::max(bufferSize, 2 * (kPieceLength + record::kHeader))),
      entries(buffer.size() / 64 + 1) {}

bool RunReader::Next(const Entry*& pBegin, const Entry*& pEnd) {
    constexpr size_t kLongestRecord = record::kHeader + kPieceLength;
    // Refills only when less than a longest record is left, so the record at begin is whole
    // afterwards unless the run ends early.
    if (filled - begin < kLongestRecord && next < end) {
        // keep the part of a record that the last read cut, and read on behind it
        std::memmove(buffer.data(), buffer.data() + begin, filled - begin);
        filled -= begin;
        begin = 0;
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size() - filled, end - next));
        if (!file.ReadAt(buffer.data() + filled, want, next)) {
            fFailed = true;
            return false;
        }
        next += want;
        filled += want;
    }
    size_t count = 0;
    while (count < entries.size() && filled - begin >= record::kHeader) {
        unsigned char* pRecord = buffer.data() + begin;
        size_t size = record::Size(pRecord);
        // A record only partly read waits, moved to the buffer's front, for the next call.
        if (filled - begin < size) break;
        Entry& entry = entries[count++];
        key.MakeEntry(record::Text(pRecord), record::Length(pRecord), entry);
        entry.pRecord = pRecord;
        begin += size;
    }
    if (count == 0 && filled > begin) fFailed = true;  // a record cut short: the file is damaged
    pBegin = entries.data();
    pEnd = pBegin + count;
    return count > 0;
}
