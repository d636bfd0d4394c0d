/*
 * Reads text in large blocks and turns it into text mode as it arrives, then cuts it into pieces
 * the way fgets would. Text is written through a buffer that turns each LF into the chosen line
 * end. TextReader keeps its unread bytes in [begin, end) of one buffer and keeps nulAt on the
 * first NUL among them through every refill, take and swap, so record lengths need no second pass.
 * TakeBlock and Load pass whole pieces between readers by swapping storage. TextWriter drains to
 * its sink, or grows when it is keeping, and remembers a failed write. A reader that watches that
 * writer stops once the writer fails.
 */
#include "textstream.h"

#include "tabscan.h"

#include <sys/stat.h>

#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <ios>

namespace {
constexpr size_t kWriteBlock = 1 << 16;

bool IsPipe(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

// Text-mode input in place: a Ctrl-Z and every byte behind it are dropped
// (fCtrlZ tells), and every CR. fPlain: the bytes left hold no NUL. Returns how
// many are left. Reads up to 63 bytes past pText + n.
size_t TextModeInPlace(const ScanForm& scan, char* pText, size_t n, bool& fCtrlZ, bool& fPlain) {
    // Most input holds no CR, Ctrl-Z or NUL: one pass tells.
    fCtrlZ = false;
    // When pSpecial reaches n, the bytes hold no CR, Ctrl-Z or NUL and stay as they are.
    fPlain = scan.pSpecial(pText, n) == n;
    if (fPlain) return n;
    if (char* pCtrlZ = static_cast<char*>(std::memchr(pText, kCtrlZ, n))) {
        // "ab^Zcd" (5 bytes) keeps "ab", so n becomes 2.
        n = static_cast<size_t>(pCtrlZ - pText);
        fCtrlZ = true;
    }
    // Bytes before the first CR are already in place, and the rest is packed over each CR:
    // "a\r\nb\r\n" (6 bytes) becomes "a\nb\n" (4 bytes).
    if (char* pCr = static_cast<char*>(std::memchr(pText, '\r', n))) {
        char* pOut = pCr;
        for (char* pIn = pCr; pIn < pText + n; ++pIn)
            if (*pIn != '\r') *pOut++ = *pIn;
        n = static_cast<size_t>(pOut - pText);
    }
    return n;
}

}  // namespace

TextReader::TextReader(std::streambuf* pFrom)
    : pSource(pFrom), pScan(&ChosenScan()), buffer(kReadSize * 2 + kReadSlack) {}

void TextReader::Refill(size_t want) {
    // Moving the unread bytes to the front frees room but keeps offsets from begin valid. nulAt
    // moves with the bytes.
    if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        nulAt -= begin;
        begin = 0;
    }
    if (want < readSize) want = readSize;
    // kReadSlack bytes are kept behind the new bytes so that scans may read past end.
    if (buffer.size() - end < want + kReadSlack) buffer.resize(end + want + kReadSlack);
    char* pStart = buffer.data() + end;
    std::streamsize got = 0;
    // A throwing source ends the input after the bytes already buffered, and Failed reports it.
    try {
        if (pSource) got = pSource->sgetn(pStart, static_cast<std::streamsize>(want));
    } catch (...) {
        fFailed = true;
        got = 0;
    }
    if (got <= 0) {
        fAtEnd = true;
        return;
    }
    bool fCtrlZ, fPlain;
    const size_t n = TextModeInPlace(*pScan, pStart, static_cast<size_t>(got), fCtrlZ, fPlain);
    if (fCtrlZ) fAtEnd = true;
    // nulAt equal to end means no NUL has been seen yet, so only the new bytes are searched, and a
    // plain read needs no search at all. An earlier NUL stays first.
    if (nulAt == end) nulAt = fPlain ? end + n : FirstNul(end, end + n);
    end += n;
}

size_t TextReader::FindPiece(size_t maxChars, size_t* pTabs, size_t maxTabs, size_t& tabCount) {
    // Offsets from begin stay good across a refill, so the search goes on where it was.
    const ScanForm& scan = *pScan;
    size_t count = 0;
    size_t i = 0;
    for (;;) {
        const size_t available = end - begin;
        const size_t limit = available < maxChars ? available : maxChars;
        const char* pBase = buffer.data() + begin;
        size_t lf = SIZE_MAX;
        i = scan.pTabs(pBase, i, limit, pTabs, maxTabs, count, lf);
        tabCount = count;
        if (lf != SIZE_MAX) return lf + 1;
        // With no LF in maxChars bytes the piece is exactly maxChars long: maxChars 10 with 25
        // bytes buffered gives 10.
        if (available >= maxChars) return maxChars;
        // At the end the rest is the last piece, unless a failed read trims it.
        if (fAtEnd) return WholePiecesEnd(maxChars) - begin;
        Refill();
    }
}

bool TextReader::Next(const char*& pPiece, size_t& length, size_t& record, size_t maxChars) {
    if (maxChars == 0 || OutputFailed()) return false;
    size_t tabCount;
    length = FindPiece(maxChars, nullptr, 0, tabCount);
    if (length == 0) return false;
    pPiece = buffer.data() + begin;
    record = Take(length);
    return true;
}

bool TextReader::NextRecordRest(const char*& pRecord, size_t& length, size_t* pTabs, size_t maxTabs, size_t& tabCount,
                                size_t maxChars) {
    if (maxChars == 0 || OutputFailed()) return false;
    size_t pieceLength = FindPiece(maxChars, pTabs, maxTabs, tabCount);
    if (pieceLength == 0) return false;
    pRecord = buffer.data() + begin;
    length = Take(pieceLength);
    // TABs behind a NUL are not in the record.
    while (tabCount && pTabs[tabCount - 1] >= length) --tabCount;
    return true;
}

bool TextReader::FromPipe() const {
    const auto* pDescriptor = dynamic_cast<const FdInBuf*>(pSource);
    // Only an FdInBuf source can be checked, so any other stream buffer counts as no pipe.
    return pDescriptor && IsPipe(pDescriptor->Descriptor());
}

bool TextReader::Fill(size_t size) {
    while (!fAtEnd && end - begin < size) Refill(size - (end - begin));
    return fAtEnd;
}

bool TextReader::TakeBlock(TextBlock& block, size_t size, size_t maxChars) {
    if (OutputFailed()) return false;
    // The input is read on in block's storage, so that it lands where the taker
    // works; what follows the cut goes back to the reader's own storage.
    SwapBuffer(block.storage, begin, end - begin);
    end -= begin;
    nulAt -= begin;
    begin = 0;

    // The block ends behind its last LF, else at a piece boundary: pieces start
    // afresh at either, as they do at the start of a line.
    size_t cut = 0;
    for (;;) {
        if (fAtEnd) {
            cut = WholePiecesEnd(maxChars);
            break;
        }
        if (end >= size) {
            // Once size bytes are in, the cut goes behind the last LF among all of them, which may
            // lie past size.
            if (const void* pLf = memrchr(buffer.data(), '\n', end)) {
                cut = static_cast<size_t>(static_cast<const char*>(pLf) - buffer.data()) + 1;
                break;
            }
            if (end >= maxChars) {
                // With no LF at all every piece is maxChars long, so the cut falls on a multiple:
                // end 350 with maxChars 100 gives 300.
                cut = end - end % maxChars;
                break;
            }
        }
        // Below size the reader asks for the shortfall. Otherwise it reads another block until an
        // LF or maxChars bytes appear.
        Refill(end < size ? size - end : 0);
    }

    const size_t rest = end - cut;
    // This swap gives block the storage holding [0, cut) and moves the bytes behind the cut to the
    // front of the other storage.
    SwapBuffer(block.storage, cut, rest);
    block.end = cut;
    block.nul = nulAt < cut ? nulAt : cut;
    // If the first NUL went with the block, the rest is searched afresh. Otherwise nulAt just
    // shifts by cut, which also turns the end marker into rest.
    if (nulAt < cut) {
        nulAt = FirstNul(0, rest);
    } else {
        nulAt -= cut;
    }
    end = rest;
    return cut > 0;
}

size_t TextReader::WholePiecesEnd(size_t maxChars) const {
    if (!fFailed) return end;
    const char* pBase = buffer.data() + begin;
    const void* pLf = memrchr(pBase, '\n', end - begin);
    const size_t lineStart = begin + (pLf ? static_cast<size_t>(static_cast<const char*>(pLf) - pBase) + 1 : 0);
    // Keeps the last full line plus the whole maxChars pieces after it: "ab\ncdefg" with begin 0
    // and maxChars 2 gives 3 + 2*2 = 7, which drops "g".
    return lineStart + (end - lineStart) / maxChars * maxChars;
}

size_t TextReader::FirstNul(size_t from, size_t to) const {
    const char* pNul = static_cast<const char*>(std::memchr(buffer.data() + from, '\0', to - from));
    return pNul ? static_cast<size_t>(pNul - buffer.data()) : to;
}

void TextReader::SwapBuffer(std::vector<char>& storage, size_t from, size_t count) {
    // Growing storage to the buffer's size lets the copy fit and keeps the reader's room after the
    // swap.
    if (storage.size() < buffer.size()) storage.resize(buffer.size());
    std::memcpy(storage.data(), buffer.data() + from, count);
    buffer.swap(storage);
}

void TextReader::Load(TextBlock& block) {
    buffer.swap(block.storage);
    begin = 0;
    end = block.end;
    nulAt = block.nul;
    // With no source and fAtEnd set, no Refill is ever tried, so the block is the whole input.
    fAtEnd = true;
    fFailed = false;
    pSource = nullptr;
}

void TextReader::Unload(TextBlock& block) {
    buffer.swap(block.storage);
    // fAtEnd stays as Load left it, so the reader gives nothing more.
    begin = end = nulAt = 0;
}

size_t TextReader::Take(size_t length) {
    const size_t record = RecordLength(buffer.data() + begin, length, nulAt - begin);
    const size_t behind = begin + length;
    // A NUL inside the taken piece is used up, so the search for the next one starts behind the
    // piece.
    if (nulAt < behind) nulAt = FirstNul(behind, end);
    begin = behind;
    return record;
}

TextWriter::TextWriter(std::streambuf* pTo) : TextWriter(pTo, 0) {}

TextWriter::TextWriter(std::streambuf* pTo, size_t room)
    : pSink(pTo),
      storage(room == 0           ? kWriteBlock
              : room < kLeastRoom ? kLeastRoom
                                  : room),
      pData(storage.data()),
      capacity(storage.size()) {}

TextWriter::TextWriter(size_t room) : TextWriter(nullptr, room) { fKeeping = true; }

void TextWriter::Drain() {
    if (fKeeping) {
        // Doubling keeps every byte. pData is taken again because the vector may have moved.
        storage.resize(2 * capacity);
        pData = storage.data();
        capacity = storage.size();
        return;
    }
    // After a failure buffered bytes are dropped unwritten. A missing sink or a short write sets
    // the failure.
    if (used && !fFailed) {
        std::streamsize put = pSink ? pSink->sputn(pData, static_cast<std::streamsize>(used)) : 0;
        if (put != static_cast<std::streamsize>(used)) fFailed = true;
    }
    used = 0;
}

bool TextWriter::Flush() {
    if (fKeeping) return true;
    Drain();
    if (!fFailed && pSink && pSink->pubsync() != 0) fFailed = true;
    return !fFailed;
}

bool TextWriter::ToPipe() const {
    const auto* pDescriptor = dynamic_cast<const FdOutBuf*>(pSink);
    return pDescriptor && IsPipe(pDescriptor->Descriptor());
}

void TextWriter::PutThrough(const char* pBytes, size_t n) {
    Drain();
    // Drain first so that the buffered bytes go out before these. A null sink fails for any n
    // above 0.
    if (!fFailed &&
        (pSink ? pSink->sputn(pBytes, static_cast<std::streamsize>(n)) : 0) != static_cast<std::streamsize>(n))
        fFailed = true;
}

void TextWriter::PutWrittenLong(const char* pBytes, size_t n) {
    Drain();
    // With capacity 64 and n 200, a keeping writer grows to 128 and then 256 in the loop below.
    // Any other writer sends the bytes straight to the sink.
    if (n > capacity - used && !fKeeping) {
        // Too long for the buffer, which is now empty: straight to the sink.
        PutThrough(pBytes, n);
        return;
    }
    while (n > capacity - used) Drain();
    std::memcpy(pData + used, pBytes, n);
    used += n;
}

void TextWriter::PutLineTo(std::streambuf& sink, const char* pText, LineEnding lineEnding) {
    char lineEnd[kLongestLineEnd];
    sink.sputn(pText, static_cast<std::streamsize>(std::strlen(pText)));
    // The line end's length is PutLineEnd's result minus lineEnd. Neither write's result is
    // checked.
    sink.sputn(lineEnd, PutLineEnd(lineEnd, lineEnding) - lineEnd);
}

void TextWriter::PutLong(const char* pBytes, size_t n) {
    while (n) {
        if (used == capacity) Drain();
        size_t take = capacity - used < n ? capacity - used : n;
        std::memcpy(pData + used, pBytes, take);
        used += take;
        pBytes += take;
        n -= take;
    }
}

void TextWriter::Put(const char* pBytes, size_t n) {
    while (n) {
        const char* pLf = static_cast<const char*>(std::memchr(pBytes, '\n', n));
        if (!pLf) {
            PutPlain(pBytes, n);
            return;
        }
        PutPlain(pBytes, static_cast<size_t>(pLf - pBytes));
        // Each LF becomes the writer's line end, so "a\nb" puts "a", the line end, then "b".
        NewLine();
        n -= static_cast<size_t>(pLf - pBytes) + 1;
        pBytes = pLf + 1;
    }
}

void TextWriter::PutRecord(const char* text, size_t length, const size_t* pTabs, size_t tabCount) {
    // Reserving the longest line end as well lets NewLine below write without draining.
    if (length + kLongestLineEnd <= capacity - used) {
        char* pOut = pData + used;
        std::memcpy(pOut, text, length);
        // The record holds a NUL at each TAB offset, and these stores turn it back to TAB in the
        // copy.
        for (size_t i = 0; i < tabCount; ++i) pOut[pTabs[i]] = '\t';
        used += length;
    } else {
        size_t from = 0;
        for (size_t i = 0; i < tabCount; ++i) {
            PutPlain(text + from, pTabs[i] - from);
            PutChar('\t');
            from = pTabs[i] + 1;
        }
        PutPlain(text + from, length - from);
    }
    NewLine();
}

bool OpenTextFile(std::ifstream& file, const std::string& path) {
    struct stat info;
    // A folder is refused without opening it. A failed stat leaves the answer to open.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
    file.open(path, std::ios::in | std::ios::binary);
    return file.is_open();
}

std::streamsize FdInBuf::xsgetn(char* pBytes, std::streamsize n) {
    // One read: hand back what it gave; the caller asks again.
    for (;;) {
        ssize_t got = ::read(fd, pBytes, static_cast<size_t>(n));
        if (got >= 0) return got;
        // EINTR is retried. Other errors throw, and Refill catches the throw and records it in
        // Failed.
        if (errno != EINTR) throw std::ios_base::failure("read");
    }
}

FdInBuf::int_type FdInBuf::underflow() {
    // A one-byte get area over `one`, so each underflow reads a single byte.
    if (xsgetn(&one, 1) != 1) return traits_type::eof();
    setg(&one, &one, &one + 1);
    return traits_type::to_int_type(one);
}

size_t WriteAll(int fd, const char* pBytes, size_t n) {
    size_t total = 0;
    while (total < n) {
        ssize_t put = ::write(fd, pBytes + total, n - total);
        if (put < 0 && errno == EINTR) continue;
        // A write of 0 bytes or any other error stops short, and the count so far is returned.
        if (put <= 0) break;
        total += static_cast<size_t>(put);
    }
    return total;
}

std::streamsize FdOutBuf::xsputn(const char* pBytes, std::streamsize n) {
    return n > 0 ? static_cast<std::streamsize>(WriteAll(fd, pBytes, static_cast<size_t>(n))) : 0;
}

FdOutBuf::int_type FdOutBuf::overflow(int_type c) {
    // There is no buffer to flush, so eof succeeds as not_eof.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}
