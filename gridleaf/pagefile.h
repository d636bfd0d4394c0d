// Page files put in place whole: written to a temporary file that a
// termination signal removes, and renamed over the page once complete.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "endingsignals.h"
#include "signalsheld.h"
#include "toolframe.h"

// The temporary page that a signal ending the run removes before it takes its
// course: the signals whose action is the default, which ends the process. Those
// the caller ignores or handles itself (an in-process caller's timer) do not end
// the run and are left as they are; the others get their earlier action back and
// are raised again.
class PendingPage {
public:
    // Names the file to remove. Call with the signals blocked.
    static void Arm(const std::string& path) {
        if (path.size() >= sizeof pathText) return;
        std::memcpy(pathText, path.c_str(), path.size() + 1);
        signals = AllEndingSignals();
        for (size_t i = 0; i < signals.count; ++i) {
            struct sigaction action {};
            action.sa_handler = Remove;
            sigemptyset(&action.sa_mask);
            fInstalled[i] = sigaction(signals.numbers[i], nullptr, &saved[i]) == 0 &&
                            !(saved[i].sa_flags & SA_SIGINFO) && saved[i].sa_handler == SIG_DFL &&
                            sigaction(signals.numbers[i], &action, nullptr) == 0;
        }
        fArmed = 1;
    }
    // The file is gone or in place. Call with the signals blocked.
    static void Disarm() {
        if (!fArmed) return;
        fArmed = 0;
        for (size_t i = 0; i < signals.count; ++i)
            if (fInstalled[i]) sigaction(signals.numbers[i], &saved[i], nullptr);
    }

private:
    static void Remove(int signalNumber) {
        if (fArmed) unlink(pathText);
        fArmed = 0;
        for (size_t i = 0; i < signals.count; ++i)
            if (signals.numbers[i] == signalNumber) sigaction(signalNumber, &saved[i], nullptr);
        raise(signalNumber);
    }

    static inline EndingSignals signals;
    static inline char pathText[4096];
    static inline volatile sig_atomic_t fArmed = 0;
    static inline struct sigaction saved[EndingSignals::kMaxCount];
    static inline bool fInstalled[EndingSignals::kMaxCount];
};

// A page written to a temporary file in the page's folder and renamed over the
// page name once complete: a page is never seen half-written or mixed with
// another run's, and a failed write leaves the earlier page as it was.
class PageFile {
public:
    explicit PageFile(std::string pageName) : name(std::move(pageName)) {}
    ~PageFile() { Discard(); }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    const std::string& Name() const { return name; }

    // False when the page cannot be created or replaced.
    bool Create() {
        struct stat info;
        if (stat(name.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode) || access(name.c_str(), W_OK) != 0) return false;
        } else if (errno != ENOENT) {
            return false;
        }
        size_t slash = name.rfind('/');
        std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
        std::string pattern = folder + ".gridleaf-XXXXXX.tmp";
        SignalsHeld held;
        // a name nobody can take in advance, made with O_EXCL
        fd = mkostemps(&pattern[0], 4, O_CLOEXEC);
        if (fd < 0) return false;
        tempName = pattern;
        // the mode a plain create gives the page, not the temporary file's 0600
        const mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd, 0666 & ~mask) != 0) {
            close(fd);
            fd = -1;
            unlink(tempName.c_str());
            tempName.clear();
            return false;
        }
        PendingPage::Arm(tempName);
        pBuf = std::make_unique<FdOutBuf>(fd);
        pWriter = std::make_unique<TextWriter>(pBuf.get());
        return true;
    }

    TextWriter& Writer() { return *pWriter; }

    // Flushes, closes and puts the page in place; false, with the temporary file
    // removed, if any write failed.
    bool Commit() {
        bool fOk = pWriter->Flush();
        pWriter.reset();
        pBuf.reset();
        if (close(fd) != 0) fOk = false;
        fd = -1;
        SignalsHeld held;
        if (fOk && rename(tempName.c_str(), name.c_str()) != 0) fOk = false;
        if (!fOk) unlink(tempName.c_str());
        PendingPage::Disarm();
        tempName.clear();
        return fOk;
    }

    // Drops the page: the temporary file is removed.
    void Discard() {
        pWriter.reset();
        pBuf.reset();
        if (fd >= 0) close(fd);
        fd = -1;
        if (tempName.empty()) return;
        SignalsHeld held;
        unlink(tempName.c_str());
        PendingPage::Disarm();
        tempName.clear();
    }

private:
    std::string name;
    std::string tempName;
    int fd = -1;
    std::unique_ptr<FdOutBuf> pBuf;
    std::unique_ptr<TextWriter> pWriter;
};
