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

#include "signalsheld.h"
#include "toolframe.h"

// The temporary page that a termination signal removes before it ends the run.
// Signals the caller ignores stay ignored; the others get their earlier action
// back and are raised again.
class PendingPage {
public:
    // Names the file to remove. Call with the signals blocked.
    static void Arm(const std::string& path) {
        if (path.size() >= sizeof pathText) return;
        std::memcpy(pathText, path.c_str(), path.size() + 1);
        for (size_t i = 0; i < kSignalCount; ++i) {
            struct sigaction action {};
            action.sa_handler = Remove;
            sigemptyset(&action.sa_mask);
            fInstalled[i] = sigaction(kSignals[i], nullptr, &saved[i]) == 0 && saved[i].sa_handler != SIG_IGN &&
                            sigaction(kSignals[i], &action, nullptr) == 0;
        }
        fArmed = 1;
    }
    // The file is gone or in place. Call with the signals blocked.
    static void Disarm() {
        if (!fArmed) return;
        fArmed = 0;
        for (size_t i = 0; i < kSignalCount; ++i)
            if (fInstalled[i]) sigaction(kSignals[i], &saved[i], nullptr);
    }

private:
    static void Remove(int signalNumber) {
        if (fArmed) unlink(pathText);
        fArmed = 0;
        for (size_t i = 0; i < kSignalCount; ++i)
            if (kSignals[i] == signalNumber) sigaction(signalNumber, &saved[i], nullptr);
        raise(signalNumber);
    }

    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};
    static constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
    static inline char pathText[4096];
    static inline volatile sig_atomic_t fArmed = 0;
    static inline struct sigaction saved[kSignalCount];
    static inline bool fInstalled[kSignalCount];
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

    // False when the page cannot be created or replaced. serial numbers the
    // run's temporary files.
    bool Create(unsigned& serial) {
        struct stat info;
        if (stat(name.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode) || access(name.c_str(), W_OK) != 0) return false;
        } else if (errno != ENOENT) {
            return false;
        }
        size_t slash = name.rfind('/');
        std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
        SignalsHeld held;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            tempName = folder + ".gridleaf-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp";
            fd = open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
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
