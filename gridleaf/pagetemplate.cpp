/*
 * Formats the "%DATE%" text and loads the template whole, keeping its device and inode so a page
 * file can be checked against it, then splits head from tail at the "%TABLE%" line.
 */
#include "pagetemplate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

std::string DateText(const std::tm* pFixed) {
    static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm now{};
    if (pFixed) {
        now = *pFixed;
    } else {
        std::time_t clock = std::time(nullptr);
        localtime_r(&clock, &now);
    }
    // Wraps out-of-range fields of a fixed time into the name tables; tm_mon of -1 gives ((-1 %
    // 12) + 12) % 12 = 11, "Dec".
    int day = ((now.tm_wday % 7) + 7) % 7;
    int month = ((now.tm_mon % 12) + 12) % 12;
    char text[96];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %4d%s", kDays[day], kMonths[month], now.tm_mday,
                  now.tm_hour, now.tm_min, now.tm_sec, now.tm_year + 1900, "\n");
    return text;
}

Template::Result Template::Load(const std::string& name) {
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Result::kCantOpen;
    struct stat info;
    // A directory can be opened read-only, so it is refused here as unopenable.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return Result::kCantOpen;
    }
    device = info.st_dev;
    inode = info.st_ino;
    // Read in text mode: CR dropped, Ctrl-Z ends the text.
    FdInBuf file(fd);
    TextReader reader(&file);
    const char* pPiece;
    size_t length;
    while (reader.Next(pPiece, length, SIZE_MAX)) text.append(pPiece, length);
    close(fd);
    // A failed read returns before the head and tail are found.
    if (reader.Failed()) return Result::kCantRead;
    FindTableLine();
    return Result::kRead;
}
