// The last step of every run: the rows made in blocks, placed in tables and
// pages on the run's own thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pages.h"
#include "table.h"

// Joins the frames of the blocks' rows (FrameFilter) as the run delivers them
// in input order: each group is placed in a table, and runs of rows between
// table breaks go out whole. The records of a group that may span blocks are
// held until the group ends, then written as rows.
class FrameJoiner {
public:
    FrameJoiner(Pages& runPages, int joinField) : pages(runPages), join(joinField) {}

    // Takes a block's output, whole frames; false once the run is to stop.
    bool Take(const char* pBytes, size_t size) {
        for (size_t at = 0; !fStopped && size - at >= kFrameHeader;) {
            uint64_t header[2];
            std::memcpy(header, pBytes + at, sizeof header);
            const char* pBody = pBytes + at + kFrameHeader;
            TakeFrame(pBody, pBody + header[0], header[1]);
            at += kFrameHeader + header[0] + header[1] * sizeof(FrameEntry);
        }
        return !fStopped;
    }

    // Places and writes the group still held, once every frame is in: not when
    // the input was cut off, as the group may be.
    int Finish() {
        if (!fStopped && !pages.InputFailed()) FlushHeld();
        return status;
    }

private:
    // Rows from this many bytes on are written from the frame, not copied.
    static constexpr size_t kLongRun = size_t(1) << 14;

    void TakeFrame(const char* pBody, const char* pEntries, size_t count) {
        size_t start = 0;  // of the entry's bytes in the body
        runBegin = runEnd = 0;
        for (size_t i = 0; i < count && !fStopped; ++i) {
            FrameEntry entry;
            if (join == 0 && pages.Room() > 0) {
                // Groups of one record each: as many as the open table takes go
                // on the run at once.
                const size_t take = std::min(count - i, static_cast<size_t>(pages.Room()));
                std::memcpy(&entry, pEntries + (i + take - 1) * sizeof entry, sizeof entry);
                Stop(pages.Place(static_cast<long long>(take)));
                if (runBegin == runEnd) runBegin = start;
                runEnd = start = entry.end;
                i += take - 1;
                continue;
            }
            std::memcpy(&entry, pEntries + i * sizeof entry, sizeof entry);
            if (entry.count & FrameEntry::kRecords) {
                WriteRun(pBody);
                if (!fStopped) Hold(pBody + start, entry.end - start);
            } else {
                if (held.Count()) FlushHeld();
                // A new table starts after the rows before this group.
                const long long records = static_cast<long long>(entry.count);
                if (!pages.Fits(records)) WriteRun(pBody);
                if (fStopped) return;
                Stop(pages.Place(records));
                if (fStopped) return;
                if (runBegin == runEnd) runBegin = start;
                runEnd = entry.end;
            }
            start = entry.end;
        }
        WriteRun(pBody);
    }

    // Writes the rows placed but not yet written.
    void WriteRun(const char* pBody) {
        if (runBegin == runEnd || fStopped) return;
        // A long run goes out from where it stands.
        const size_t length = runEnd - runBegin;
        if (length >= kLongRun)
            pages.Out().PutThrough(pBody + runBegin, length);
        else
            pages.Out().PutWritten(pBody + runBegin, length);
        runBegin = runEnd = 0;
        Check();
    }

    // Records that go on the group held, or start a new one.
    void Hold(const char* pText, size_t length) {
        const char* pEnd = pText + length;
        bool fFirst = true;
        while (pText < pEnd && !fStopped) {
            const char* pLf = static_cast<const char*>(std::memchr(pText, '\n', static_cast<size_t>(pEnd - pText)));
            const size_t recordLength = static_cast<size_t>(pLf - pText);
            if (fFirst && held.Count() && !held.Takes(pText, recordLength, join)) FlushHeld();
            fFirst = false;
            held.Add(pText, recordLength, join);
            pText = pLf + 1;
        }
    }

    void FlushHeld() {
        if (!held.Count()) return;
        Stop(pages.Place(held.Count()));
        if (fStopped) return;
        held.Write(pages.Out(), pages.Rows(), join);
        held.Clear();
        Check();
    }

    void Check() { Stop(pages.CheckPage()); }

    // A nonzero status, or a failed write to standard output, stops the run; a
    // page file reports its own failed writes (CheckPage).
    void Stop(int stopStatus) {
        if (stopStatus) status = stopStatus;
        if (status || pages.Out().Failed()) fStopped = true;
    }

    Pages& pages;
    const int join;
    Group held;
    size_t runBegin = 0;
    size_t runEnd = 0;
    int status = 0;
    bool fStopped = false;
};
