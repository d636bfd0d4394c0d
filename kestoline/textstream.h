// Text-mode streams: input drops every CR and ends at Ctrl-Z; output writes LF as
// CR LF, or as LF alone when a run asks for it (--lf). Both are buffered in
// large blocks; output remembers a failed write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "byteorder.h"
#include "tabscan.h"

// memcpy, with the short copies of fields done inline.
inline void CopyBytes(char* pTo, const char* pFrom, size_t n) {
    if (n > 16) {
        std::memcpy(pTo, pFrom, n);
    } else if (n >= 8) {
        // Two overlapping words.
        std::memcpy(pTo, pFrom, 8);
        std::memcpy(pTo + n - 8, pFrom + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(pTo, pFrom, 4);
        std::memcpy(pTo + n - 4, pFrom + n - 4, 4);
    } else if (n) {
        pTo[0] = pFrom[0];
        pTo[n / 2] = pFrom[n / 2];
        pTo[n - 1] = pFrom[n - 1];
    }
}

// The word a processor of byte order `order` gets by copying the n bytes at
// pBytes (n at most 8) into a word of zeros. Short loads overlap instead of
// calling memcpy.
template <ByteOrder order>
inline uint64_t LoadBytesIn(const char* pBytes, size_t n) {
    uint64_t x = 0;
    if constexpr (order == ByteOrder::kLittle) {
        if (n == 8) {
            x = LoadIn<uint64_t, order>(pBytes);
        } else if (n >= 4) {
            const uint32_t low = LoadIn<uint32_t, order>(pBytes), high = LoadIn<uint32_t, order>(pBytes + n - 4);
            x = uint64_t{low} | uint64_t{high} << (8 * (n - 4));
        } else if (n) {
            const unsigned char* pUnsigned = reinterpret_cast<const unsigned char*>(pBytes);
            x = uint64_t{pUnsigned[0]} | uint64_t{pUnsigned[n / 2]} << (8 * (n / 2)) |
                uint64_t{pUnsigned[n - 1]} << (8 * (n - 1));
        }
    } else {
        std::memcpy(&x, pBytes, n);
        if constexpr (order != kByteOrder) x = SwapBytes(x);
    }
    return x;
}

// A word holding the n bytes at p (n at most 8) in memory order, its other bytes
// zero.
inline uint64_t LoadBytes(const char* pBytes, size_t n) { return LoadBytesIn<kByteOrder>(pBytes, n); }

// Bytes past the end of every piece a TextReader delivers that may still be read.
constexpr size_t kReadSlack = 64;

// Bytes CopyInBlocks may write past what it copies.
constexpr size_t kCopySlack = 16;

// Copies n bytes in blocks of 16: reads up to 15 bytes past from + n, and writes
// as far past to + n. Returns to + n.
inline char* CopyInBlocks(char* pTo, const char* pFrom, size_t n) {
    for (size_t done = 0; done < n; done += 16) std::memcpy(pTo + done, pFrom + done, 16);
    return pTo + n;
}

// The readers, writers and cuts a thread changes at every record start on a
// cache line of their own, and fill whole lines: nothing another thread reads
// (a format, a table) shares a line with them, which would stall both threads.
constexpr size_t kCacheLine = 64;

// A stretch of input handed from one TextReader to another: the first end bytes
// of storage hold whole line pieces, with the first NUL at nul (end when none).
struct TextBlock {
    std::vector<char> storage;
    size_t end = 0;
    size_t nul = 0;
};

class TextWriter;

class alignas(kCacheLine) TextReader {
public:
    explicit TextReader(std::istream& in) : TextReader(in.rdbuf()) {}
    explicit TextReader(std::streambuf* pSource);

    // Delivers the next piece as fgets with a buffer of maxChars + 1 bytes would:
    // at most maxChars bytes, ending after the first LF. The piece stays valid
    // until the next call, and kReadSlack bytes past it may be read. False at end
    // of input.
    bool Next(const char*& pPiece, size_t& length, size_t maxChars) {
        size_t record;
        return Next(pPiece, length, record, maxChars);
    }
    // As Next, and record: the length of the piece's record, the bytes before its
    // first NUL or LF (found without another pass over the piece).
    bool Next(const char*& pPiece, size_t& length, size_t& record, size_t maxChars);
    // As Next, giving the piece's record only, and finding its TABs in the same
    // pass over the bytes: the offsets of the first ones, at most maxTabs, go to
    // pTabs and their number to tabCount.
    inline bool NextRecord(const char*& pRecord, size_t& length, size_t* pTabs, size_t maxTabs, size_t& tabCount,
                           size_t maxChars);

    // True once the source has thrown on a read: the input ended there, after the
    // bytes it had delivered.
    bool Failed() const { return fFailed; }
    // From now on the input ends once a write to out has failed: nothing more is
    // read for output that cannot go out.
    void EndWhenFailed(const TextWriter& out) { pWatched = &out; }
    // The watched writer, or null; Unwatch makes it null.
    const TextWriter* Watched() const { return pWatched; }
    void Unwatch() { pWatched = nullptr; }
    // True when the source is a pipe or a socket: another program at its far end.
    bool FromPipe() const;
    // False once every byte read from the source has been handed out: the next
    // piece takes another read, which may wait for the source.
    bool Buffered() const { return begin < end; }
    // True when the next piece (of at most maxChars) is taken without reading:
    // the pieces taken before it stay where they are, and valid, through that call.
    bool KeepsPieces(size_t maxChars) const { return fAtEnd || end - begin >= maxChars; }
    // The searches the reader runs: the processor's chosen form unless told another.
    void UseScan(const ScanForm& form) { pScan = &form; }
    const ScanForm& Scan() const { return *pScan; }

    // Bytes each read asks the source for at least: kReadSize unless set.
    static constexpr size_t kReadSize = size_t{1} << 16;
    void SetReadSize(size_t bytes) { readSize = bytes; }
    size_t ReadSize() const { return readSize; }

    // Reads ahead until size bytes are buffered; true when the input ends first,
    // so that everything left is buffered.
    bool Fill(size_t size);
    // Hands the next whole pieces (of at most maxChars) to block without copying
    // them: those in the first size bytes, and on to the piece that ends past them.
    // The reader goes on in block's old storage. False at end of input.
    bool TakeBlock(TextBlock& block, size_t size, size_t maxChars);
    // Reads a block from TakeBlock as the whole of its input, in the block's
    // storage; Unload gives that storage back to the block, and the reader is
    // at the end of an empty input.
    void Load(TextBlock& block);
    void Unload(TextBlock& block);

private:
    // True once the watched writer has failed.
    inline bool OutputFailed() const;
    // NextRecord for every piece but a whole line already buffered ahead of any NUL.
    bool NextRecordRest(const char*& pRecord, size_t& length, size_t* pTabs, size_t maxTabs, size_t& tabCount,
                        size_t maxChars);
    // Reads at least a block more, and up to want bytes when want is more.
    void Refill(size_t want = 0);
    // Where the pieces the input gives at its end end: at end, or after a read
    // error behind the last LF or whole piece from begin on. The piece the error
    // cut short is no record. Every read that reaches the input's end goes by it.
    size_t WholePiecesEnd(size_t maxChars) const;
    // Length of the next piece (0 at end of input), with the offsets of its first
    // TABs, at most maxTabs, found on the way.
    size_t FindPiece(size_t maxChars, size_t* pTabs, size_t maxTabs, size_t& tabCount);
    // Moves past a piece of the given length; returns its record length.
    size_t Take(size_t length);
    // The offset of the first NUL in the buffer's bytes [from, to), or to.
    size_t FirstNul(size_t from, size_t to) const;
    // Trades storage with the reader's buffer, which then starts with the count
    // bytes that stood at offset from in it.
    void SwapBuffer(std::vector<char>& storage, size_t from, size_t count);

    std::streambuf* pSource;
    const ScanForm* pScan;
    const TextWriter* pWatched = nullptr;
    std::vector<char> buffer;
    size_t readSize = kReadSize;
    size_t begin = 0;
    size_t end = 0;
    size_t nulAt = 0;  // the first NUL in [begin, end), or end when there is none
    bool fAtEnd = false;
    bool fFailed = false;
};

// Length of the record in a line piece: the bytes before its first NUL or LF.
// A piece holds no LF but at its end; nul is the offset of its first NUL, length
// or more when it has none.
inline size_t RecordLength(const char* pPiece, size_t length, size_t nul) {
    if (nul < length) return nul;
    return length && pPiece[length - 1] == '\n' ? length - 1 : length;
}
// As above for any text: the record of its first piece, the bytes up to its first LF.
inline size_t RecordLength(const char* pText, size_t length) {
    if (const void* pLf = std::memchr(pText, '\n', length))
        length = static_cast<size_t>(static_cast<const char*>(pLf) - pText) + 1;
    const void* pNul = std::memchr(pText, '\0', length);
    return RecordLength(pText, length, pNul ? static_cast<size_t>(static_cast<const char*>(pNul) - pText) : length);
}

// The line end written for every LF: CR LF, or LF alone. The value is its length.
enum class LineEnding : unsigned char { kLf = 1, kCrLf = 2 };

// Writes the line end at pOut; returns the byte behind it.
inline char* PutLineEnd(char* pOut, LineEnding ending) {
    const size_t length = static_cast<size_t>(ending);
    pOut[0] = ending == LineEnding::kCrLf ? '\r' : '\n';
    pOut[length - 1] = '\n';
    return pOut + length;
}

class alignas(kCacheLine) TextWriter {
public:
    explicit TextWriter(std::ostream& out) : TextWriter(out.rdbuf()) {}
    explicit TextWriter(std::streambuf* pSink);
    // A writer whose buffer holds room bytes (0: the usual size; at least kLeastRoom).
    TextWriter(std::streambuf* pSink, size_t room);
    // A writer that keeps everything written (Data, Size) and never fails; its
    // buffer starts at room bytes (0: the usual size; at least kLeastRoom), and
    // grows.
    explicit TextWriter(size_t room = 0);
    ~TextWriter() { Flush(); }
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Writes bytes; every LF goes out as the line end.
    void Put(const char* pBytes, size_t n);
    void Put(const char* pText) { Put(pText, std::strlen(pText)); }
    void Put(const std::string& s) { Put(s.data(), s.size()); }
    // Writes bytes the caller knows hold no LF.
    void PutPlain(const char* pBytes, size_t n) {
        if (n <= capacity - used) {
            CopyBytes(pData + used, pBytes, n);
            used += n;
        } else {
            PutLong(pBytes, n);
        }
    }
    void PutChar(char c) {
        if (c == '\n') {
            NewLine();
            return;
        }
        if (used == capacity) Drain();
        pData[used++] = c;
    }
    void NewLine() {
        if (capacity - used < kLongestLineEnd) Drain();
        used = static_cast<size_t>(LineEnd(pData + used) - pData);
    }
    // The line end every line is written with: CR LF unless set otherwise.
    void SetLineEnding(LineEnding lineEnding) {
        ending = lineEnding;
        PutLineEnd(lineEndBytes, ending);
        lineEndBytes[1] = '\n';
    }
    LineEnding Ending() const { return ending; }
    size_t LineEndLength() const { return static_cast<size_t>(ending); }
    static constexpr size_t kLongestLineEnd = 2;
    // The smallest buffer a writer has.
    static constexpr size_t kLeastRoom = 64;
    // Writes this writer's line end at pOut, in space from Room that holds
    // kLongestLineEnd bytes there (a byte behind LF alone may change); returns
    // the byte behind the line end.
    char* LineEnd(char* pOut) const {
        std::memcpy(pOut, lineEndBytes, kLongestLineEnd);
        return pOut + LineEndLength();
    }
    // Writes pText and a line end straight to sink, unbuffered: for a message
    // when no memory is left for a writer.
    static void PutLineTo(std::streambuf& sink, const char* pText, LineEnding lineEnding);
    // Space for bytes of text and lineEnds line ends that the caller fills
    // itself, with CopyInBlocks or LineEnd, then Commit(n) for the n bytes used.
    // Null when that is more than the whole buffer: the caller then writes
    // through Put and the others.
    char* RoomFor(size_t bytes, size_t lineEnds) { return Room(RoomWithSlack(bytes, lineEnds)); }
    // What RoomFor asks: the bytes, the line ends and the slack CopyInBlocks
    // writes past them.
    static size_t RoomWithSlack(size_t bytes, size_t lineEnds) {
        return bytes + lineEnds * kLongestLineEnd + kCopySlack;
    }
    // Space for n bytes the caller fills itself, then Commit(n); they go out as
    // they stand (line ends as LineEnd writes them). Null when n is larger than
    // the whole buffer.
    char* Room(size_t n) {
        if (capacity - used < n) {
            Drain();
            if (capacity - used < n) return nullptr;
        }
        return pData + used;
    }
    void Commit(size_t n) { used += n; }
    // Writes a record stored with NUL in place of each TAB (the offsets pTabs, as
    // KestoLine keeps it), TAB between the fields and a line end behind the last.
    void PutRecord(const char* text, size_t length, const size_t* pTabs, size_t tabCount);

    // Writes bytes as they stand, LF and all: text whose line ends are already
    // this writer's, or the Data of another writer with the same line end.
    void PutWritten(const char* pBytes, size_t n) {
        if (n <= capacity - used) {
            if (n) std::memcpy(pData + used, pBytes, n);  // pBytes may be null when n is 0
            used += n;
        } else {
            PutWrittenLong(pBytes, n);
        }
    }

    // As PutWritten, but bytes from a buffer of the caller's own go straight to
    // the sink, after what is buffered, without a copy: for long runs of text.
    // Never for a keeping writer.
    void PutThrough(const char* pBytes, size_t n);

    // Hands everything buffered to the sink; false if any write has failed.
    bool Flush();
    bool Failed() const { return fFailed; }
    // True when the sink is a pipe or a socket: another program at its far end.
    bool ToPipe() const;

    // What a keeping writer holds; Clear empties it.
    const char* Data() const { return pData; }
    size_t Size() const { return used; }
    void Clear() { used = 0; }

private:
    void Drain();
    void PutLong(const char* pBytes, size_t n);
    void PutWrittenLong(const char* pBytes, size_t n);

    std::streambuf* pSink;
    std::vector<char> storage;
    char* pData;
    size_t capacity;
    size_t used = 0;
    bool fFailed = false;
    bool fKeeping = false;  // grows instead of handing on
    LineEnding ending = LineEnding::kCrLf;
    char lineEndBytes[kLongestLineEnd] = {'\r', '\n'};  // what LineEnd stores
};

inline bool TextReader::OutputFailed() const { return pWatched && pWatched->Failed(); }

inline bool TextReader::NextRecord(const char*& pRecord, size_t& length, size_t* pTabs, size_t maxTabs,
                                   size_t& tabCount, size_t maxChars) {
    // Most records are a line whose LF is buffered, with no NUL before it: one
    // search, here, and no call for the rest.
    const size_t available = end - begin;
    const size_t limit = available < maxChars ? available : maxChars;
    if (limit && !OutputFailed()) {
        const char* pBase = buffer.data() + begin;
        size_t count = 0;
        size_t lf = SIZE_MAX;
        pScan->pTabs(pBase, 0, limit, pTabs, maxTabs, count, lf);
        if (lf < limit && lf < nulAt - begin) {
            pRecord = pBase;
            length = lf;
            tabCount = count;
            begin += lf + 1;
            return true;
        }
    }
    return NextRecordRest(pRecord, length, pTabs, maxTabs, tabCount, maxChars);
}

// Opens a named file for reading (binary; read it through a TextReader). A folder
// cannot be read and counts as a file that does not open.
bool OpenTextFile(std::ifstream& file, const std::string& path);

// Writes n bytes to a file descriptor, going on after an interrupted or partial
// write; returns how many were written, fewer than n only after a failed write.
size_t WriteAll(int fd, const char* pBytes, size_t n);

// Unbuffered stream buffers over a file descriptor, for the real standard streams.
// A failed read throws std::ios_base::failure, which TextReader remembers.
class FdInBuf : public std::streambuf {
public:
    explicit FdInBuf(int descriptor) : fd(descriptor) {}
    int Descriptor() const { return fd; }

protected:
    std::streamsize xsgetn(char* pBytes, std::streamsize n) override;
    int_type underflow() override;

private:
    int fd;
    char one = 0;
};

class FdOutBuf : public std::streambuf {
public:
    explicit FdOutBuf(int descriptor) : fd(descriptor) {}
    int Descriptor() const { return fd; }

protected:
    std::streamsize xsputn(const char* pBytes, std::streamsize n) override;
    int_type overflow(int_type c) override;

private:
    int fd;
};
