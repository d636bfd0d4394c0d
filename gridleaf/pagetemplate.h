// The HTML template that frames every page: its head up to the "%TABLE%" line,
// its tail after it, with the page number and the date filled in.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <string>
#include <string_view>

#include "toolframe.h"

// The local time as "%DATE%" shows it, newline included; pFixed, when given,
// instead of the clock's.
std::string DateText(const std::tm* pFixed);

// The template, read whole when it is opened, so every page is framed whatever
// the file is (a pipe too). The head runs up to the first line that holds
// "%TABLE%"; the tail follows that line.
class Template {
public:
    enum class Result { kRead, kCantOpen, kCantRead };

    Result Load(const std::string& name);

    // True when info (from stat) is this template's file.
    bool IsFile(const struct stat& info) const { return info.st_dev == device && info.st_ino == inode; }

    void CopyHead(TextWriter& out, long long page, const std::tm* pFixedTime) const {
        Copy(out, 0, headEnd, page, pFixedTime);
    }
    void CopyTail(TextWriter& out, long long page, const std::tm* pFixedTime) const {
        Copy(out, tailStart, text.size(), page, pFixedTime);
    }

private:
    void FindTableLine() {
        headEnd = tailStart = text.size();
        for (size_t start = 0; start < text.size();) {
            size_t end = LineEnd(start);
            if (std::string_view(text).substr(start, end - start).find("%TABLE%") != std::string_view::npos) {
                headEnd = start;
                tailStart = end;
                return;
            }
            start = end;
        }
    }

    // The end of the line that starts at start, after its LF.
    size_t LineEnd(size_t start) const {
        size_t lf = text.find('\n', start);
        return lf == std::string::npos ? text.size() : lf + 1;
    }

    // Copies the lines from begin to end; in each the first "%DATE%" becomes the
    // local time, then the first "%PAGE%" the page number.
    void Copy(TextWriter& out, size_t begin, size_t end, long long page, const std::tm* pFixedTime) const {
        std::string line;
        for (size_t start = begin; start < end;) {
            size_t next = LineEnd(start);
            std::string_view piece = std::string_view(text).substr(start, next - start);
            size_t date = piece.find("%DATE%");
            size_t pageMark = piece.find("%PAGE%");
            if (date == std::string_view::npos && pageMark == std::string_view::npos) {
                out.Put(piece.data(), piece.size());
            } else {
                line.assign(piece);
                if (date != std::string::npos) line.replace(date, 6, DateText(pFixedTime));
                pageMark = line.find("%PAGE%");
                if (pageMark != std::string::npos) line.replace(pageMark, 6, std::to_string(page));
                out.Put(line);
            }
            start = next;
        }
    }

    std::string text;  // CR dropped, up to a Ctrl-Z
    size_t headEnd = 0;
    size_t tailStart = 0;
    dev_t device = 0;
    ino_t inode = 0;
};
