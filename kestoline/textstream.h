// Text-mode streams: input drops every CR and ends at Ctrl-Z; output writes LF as
// CR LF. Both are buffered in large blocks; output remembers a failed write.
#pragma once

#include <cstddef>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

class TextReader {
public:
    explicit TextReader(std::istream& in) : TextReader(in.rdbuf()) {}
    explicit TextReader(std::streambuf* source);

    // Delivers the next piece as fgets with a buffer of maxChars + 1 bytes would:
    // at most maxChars bytes, ending after the first LF. The piece stays valid
    // until the next call. False at end of input.
    bool Next(const char*& piece, size_t& length, size_t maxChars);

private:
    void Refill();

    std::streambuf* source;
    std::vector<char> buffer;
    size_t begin = 0;
    size_t end = 0;
    bool atEnd = false;
};

class TextWriter {
public:
    explicit TextWriter(std::ostream& out) : TextWriter(out.rdbuf()) {}
    explicit TextWriter(std::streambuf* sink);
    ~TextWriter() { Flush(); }
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Writes bytes; every LF goes out as CR LF.
    void Put(const char* p, size_t n);
    void Put(const char* s) { Put(s, std::strlen(s)); }
    void Put(const std::string& s) { Put(s.data(), s.size()); }
    // Writes bytes the caller knows hold no LF.
    void PutPlain(const char* p, size_t n) {
        if (n <= capacity - used) {
            std::memcpy(data + used, p, n);
            used += n;
        } else {
            PutLong(p, n);
        }
    }
    void PutChar(char c) {
        if (c == '\n') {
            NewLine();
            return;
        }
        if (used == capacity) Drain();
        data[used++] = c;
    }
    void NewLine() {
        if (capacity - used < 2) Drain();
        data[used++] = '\r';
        data[used++] = '\n';
    }
    // Writes a record stored as NUL-ended fields (pStart as KestoLine keeps it),
    // TAB between the fields and a line end behind the last.
    void PutRecord(const char* text, size_t length, const size_t* pStart, int fields);

    // Hands everything buffered to the sink; false if any write has failed.
    bool Flush();
    bool Failed() const { return failed; }

private:
    void Drain();
    void PutLong(const char* p, size_t n);

    std::streambuf* sink;
    std::vector<char> storage;
    char* data;
    size_t capacity;
    size_t used = 0;
    bool failed = false;
};

// Opens a named file for reading (binary; read it through a TextReader). A folder
// cannot be read and counts as a file that does not open.
bool OpenTextFile(std::ifstream& file, const std::string& path);

// Unbuffered stream buffers over a file descriptor, for the real standard streams.
class FdInBuf : public std::streambuf {
public:
    explicit FdInBuf(int fd) : fd(fd) {}

protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    int_type underflow() override;

private:
    int fd;
    char one = 0;
};

class FdOutBuf : public std::streambuf {
public:
    explicit FdOutBuf(int fd) : fd(fd) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int_type overflow(int_type c) override;

private:
    int fd;
};
