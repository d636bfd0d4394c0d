#include "textstream.h"

#include "tabscan.h"

#include <sys/stat.h>

#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <ios>

namespace {
constexpr size_t kReadBlock = 1 << 16;
constexpr size_t kWriteBlock = 1 << 16;
constexpr char kCtrlZ = 26;

bool IsPipe(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}
}  // namespace

TextReader::TextReader(std::streambuf* from) : source(from), buffer(kReadBlock * 2 + kReadSlack) {}

void TextReader::Refill(size_t want) {
    if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        nulAt -= begin;
        begin = 0;
    }
    if (want < kReadBlock) want = kReadBlock;
    if (buffer.size() - end < want + kReadSlack) buffer.resize(end + want + kReadSlack);
    char* start = buffer.data() + end;
    std::streamsize got = 0;
    try {
        if (source) got = source->sgetn(start, static_cast<std::streamsize>(want));
    } catch (...) {
        failed = true;
        got = 0;
    }
    if (got <= 0) {
        atEnd = true;
        return;
    }
    size_t n = static_cast<size_t>(got);
    if (char* z = static_cast<char*>(std::memchr(start, kCtrlZ, n))) {
        n = static_cast<size_t>(z - start);
        atEnd = true;
    }
    if (char* cr = static_cast<char*>(std::memchr(start, '\r', n))) {
        char* out = cr;
        for (char* in = cr; in < start + n; ++in)
            if (*in != '\r') *out++ = *in;
        n = static_cast<size_t>(out - start);
    }
    if (nulAt == end) nulAt = FirstNul(end, end + n);
    end += n;
}

namespace {
const TabScan tabScan = ChosenTabScan();
}  // namespace

size_t TextReader::FindPiece(size_t maxChars, size_t* tabs, size_t maxTabs, size_t& tabCount) {
    // Offsets from begin stay good across a refill, so the search goes on where it was.
    size_t count = 0;
    size_t i = 0;
    for (;;) {
        const size_t available = end - begin;
        const size_t limit = available < maxChars ? available : maxChars;
        const char* base = buffer.data() + begin;
        size_t lf = SIZE_MAX;
        i = tabScan(base, i, limit, tabs, maxTabs, count, lf);
        if (lf == SIZE_MAX && i < limit) {
            // Every wanted TAB is found: only the line end is left to find.
            if (const void* at = std::memchr(base + i, '\n', limit - i))
                lf = static_cast<size_t>(static_cast<const char*>(at) - base);
            i = limit;
        }
        tabCount = count;
        if (lf != SIZE_MAX) return lf + 1;
        if (available >= maxChars) return maxChars;
        if (atEnd) return available;
        Refill();
    }
}

bool TextReader::Next(const char*& piece, size_t& length, size_t& record, size_t maxChars) {
    if (maxChars == 0) return false;
    size_t tabCount;
    length = FindPiece(maxChars, nullptr, 0, tabCount);
    if (length == 0) return false;
    piece = buffer.data() + begin;
    record = Take(length);
    return true;
}

bool TextReader::NextRecord(const char*& record, size_t& length, size_t* tabs, size_t maxTabs, size_t& tabCount,
                            size_t maxChars) {
    if (maxChars == 0) return false;
    size_t pieceLength = FindPiece(maxChars, tabs, maxTabs, tabCount);
    if (pieceLength == 0) return false;
    record = buffer.data() + begin;
    length = Take(pieceLength);
    // TABs behind a NUL are not in the record.
    while (tabCount && tabs[tabCount - 1] >= length) --tabCount;
    return true;
}

bool TextReader::FromPipe() const {
    const auto* descriptor = dynamic_cast<const FdInBuf*>(source);
    return descriptor && IsPipe(descriptor->Descriptor());
}

bool TextReader::Fill(size_t size) {
    while (!atEnd && end - begin < size) Refill(size - (end - begin));
    return atEnd;
}

bool TextReader::TakeBlock(TextBlock& block, size_t size, size_t maxChars) {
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
        if (atEnd) {
            cut = end;
            break;
        }
        if (end >= size) {
            if (const void* lf = memrchr(buffer.data(), '\n', end)) {
                cut = static_cast<size_t>(static_cast<const char*>(lf) - buffer.data()) + 1;
                break;
            }
            if (end >= maxChars) {
                cut = end - end % maxChars;
                break;
            }
        }
        Refill(end < size ? size - end : 0);
    }

    const size_t rest = end - cut;
    SwapBuffer(block.storage, cut, rest);
    block.end = cut;
    block.nul = nulAt < cut ? nulAt : cut;
    if (nulAt < cut) {
        nulAt = FirstNul(0, rest);
    } else {
        nulAt -= cut;
    }
    end = rest;
    return cut > 0;
}

size_t TextReader::FirstNul(size_t from, size_t to) const {
    const char* nul = static_cast<const char*>(std::memchr(buffer.data() + from, '\0', to - from));
    return nul ? static_cast<size_t>(nul - buffer.data()) : to;
}

void TextReader::SwapBuffer(std::vector<char>& storage, size_t from, size_t count) {
    if (storage.size() < buffer.size()) storage.resize(buffer.size());
    std::memcpy(storage.data(), buffer.data() + from, count);
    buffer.swap(storage);
}

void TextReader::Load(TextBlock& block) {
    buffer.swap(block.storage);
    begin = 0;
    end = block.end;
    nulAt = block.nul;
    atEnd = true;
    failed = false;
    source = nullptr;
}

void TextReader::Unload(TextBlock& block) {
    buffer.swap(block.storage);
    begin = end = nulAt = 0;
}

size_t TextReader::Take(size_t length) {
    const char* piece = buffer.data() + begin;
    size_t behind = begin + length;
    size_t record;
    if (nulAt < behind) {
        record = nulAt - begin;
        nulAt = FirstNul(behind, end);
    } else {
        // A piece holds no LF but at its end.
        record = piece[length - 1] == '\n' ? length - 1 : length;
    }
    begin = behind;
    return record;
}

TextWriter::TextWriter(std::streambuf* to)
    : sink(to), storage(kWriteBlock), data(storage.data()), capacity(storage.size()) {}

TextWriter::TextWriter() : TextWriter(nullptr) { keeping = true; }

void TextWriter::Drain() {
    if (keeping) {
        storage.resize(2 * capacity);
        data = storage.data();
        capacity = storage.size();
        return;
    }
    if (used && !failed) {
        std::streamsize put = sink ? sink->sputn(data, static_cast<std::streamsize>(used)) : 0;
        if (put != static_cast<std::streamsize>(used)) failed = true;
    }
    used = 0;
}

bool TextWriter::Flush() {
    if (keeping) return true;
    Drain();
    if (!failed && sink && sink->pubsync() != 0) failed = true;
    return !failed;
}

bool TextWriter::ToPipe() const {
    const auto* descriptor = dynamic_cast<const FdOutBuf*>(sink);
    return descriptor && IsPipe(descriptor->Descriptor());
}

void TextWriter::PutWrittenLong(const char* p, size_t n) {
    Drain();
    if (n > capacity - used && !keeping) {
        // Too long for the buffer, which is now empty: straight to the sink.
        if (!failed && (sink ? sink->sputn(p, static_cast<std::streamsize>(n)) : 0) != static_cast<std::streamsize>(n))
            failed = true;
        return;
    }
    while (n > capacity - used) Drain();
    std::memcpy(data + used, p, n);
    used += n;
}

void TextWriter::PutLong(const char* p, size_t n) {
    while (n) {
        if (used == capacity) Drain();
        size_t take = capacity - used < n ? capacity - used : n;
        std::memcpy(data + used, p, take);
        used += take;
        p += take;
        n -= take;
    }
}

void TextWriter::Put(const char* p, size_t n) {
    while (n) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
        if (!lf) {
            PutPlain(p, n);
            return;
        }
        PutPlain(p, static_cast<size_t>(lf - p));
        NewLine();
        n -= static_cast<size_t>(lf - p) + 1;
        p = lf + 1;
    }
}

void TextWriter::PutRecord(const char* text, size_t length, const size_t* tabs, size_t tabCount) {
    if (length + 2 <= capacity - used) {
        char* out = data + used;
        std::memcpy(out, text, length);
        for (size_t i = 0; i < tabCount; ++i) out[tabs[i]] = '\t';
        used += length;
    } else {
        size_t from = 0;
        for (size_t i = 0; i < tabCount; ++i) {
            PutPlain(text + from, tabs[i] - from);
            PutChar('\t');
            from = tabs[i] + 1;
        }
        PutPlain(text + from, length - from);
    }
    NewLine();
}

bool OpenTextFile(std::ifstream& file, const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
    file.open(path, std::ios::in | std::ios::binary);
    return file.is_open();
}

std::streamsize FdInBuf::xsgetn(char* s, std::streamsize n) {
    // One read: hand back what it gave; the caller asks again.
    for (;;) {
        ssize_t got = ::read(fd, s, static_cast<size_t>(n));
        if (got >= 0) return got;
        if (errno != EINTR) throw std::ios_base::failure("read");
    }
}

FdInBuf::int_type FdInBuf::underflow() {
    if (xsgetn(&one, 1) != 1) return traits_type::eof();
    setg(&one, &one, &one + 1);
    return traits_type::to_int_type(one);
}

size_t WriteAll(int fd, const char* p, size_t n) {
    size_t total = 0;
    while (total < n) {
        ssize_t put = ::write(fd, p + total, n - total);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        total += static_cast<size_t>(put);
    }
    return total;
}

std::streamsize FdOutBuf::xsputn(const char* s, std::streamsize n) {
    return n > 0 ? static_cast<std::streamsize>(WriteAll(fd, s, static_cast<size_t>(n))) : 0;
}

FdOutBuf::int_type FdOutBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}
