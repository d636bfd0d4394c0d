#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "cmdline.h"
#include "endingsignals.h"
#include "gridleaf.h"
#include "pages.h"
#include "testing.h"

namespace {

// A folder of its own for each test's pages.
class PageFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/gridleaf_pagesXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
        return names;
    }
    std::string Read(const std::string& name) const {
        std::ifstream file(dir + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string dir;
};

std::string Records(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "r" + std::to_string(i) + "\tx\n";
    return text;
}

// Any signal that ends the run removes the page it was writing; the pages done
// before it stay. The run waits for more input on its fourth page when stopped.
TEST_F(PageFolder, EverySignalThatEndsTheRunRemovesThePageInProgress) {
    const std::set<std::string> done = {"pg.htm", "pg2.htm", "pg3.htm"};
    for (int number : AllEndingSignals()) {
        const char* pName = strsignal(number);
        const auto fWriting = [&] {
            std::set<std::string> names = Names();
            return names.size() == done.size() + 1 && names.count("pg3.htm");
        };
        int status = StopWithSignal(GRIDLEAF_EXE, {"/R300", "/O" + dir + "/pg"}, {}, Records(1000), fWriting, number);
        ASSERT_NE(status, -1) << pName << ": the fourth page was never begun";
#ifdef KESTO_SANITIZED
        EXPECT_NE(status, 0) << pName;  // the sanitizers report some signals themselves
        if (number == SIGSEGV || number == SIGBUS || number == SIGFPE) {
            // with a handler of their own, which the run leaves in place as any
            // handler it did not set
            for (const std::string& name : Names()) std::filesystem::remove(dir + "/" + name);
            continue;
        }
#else
        EXPECT_EQ(status, 128 + number) << pName;
#endif
        EXPECT_EQ(Names(), done) << pName;
        for (const std::string& name : Names()) std::filesystem::remove(dir + "/" + name);
    }
}

// Hands its text out a thousand bytes a read, and raises a signal once three
// quarters of it are out: while a page is in progress.
class SignallingSource : public std::streambuf {
public:
    SignallingSource(std::string s, int number) : text(std::move(s)), signalNumber(number) {}

protected:
    std::streamsize xsgetn(char* pTo, std::streamsize n) override {
        const size_t take = std::min({static_cast<size_t>(n), size_t{1000}, text.size() - at});
        std::memcpy(pTo, text.data() + at, take);
        at += take;
        if (!fRaised && at >= text.size() / 4 * 3) {
            fRaised = true;
            kill(getpid(), signalNumber);  // to the process: a thread that takes it
        }
        return static_cast<std::streamsize>(take);
    }

private:
    std::string text;
    size_t at = 0;
    int signalNumber;
    bool fRaised = false;
};

volatile sig_atomic_t caughtSignals = 0;

// A signal whose action the caller set (an in-process caller's timer, say) does
// not end the run: the caller's handler runs, and the page in progress is kept.
TEST_F(PageFolder, SignalTheCallerHandlesLeavesThePageInProgress) {
    const std::string input = Records(40000);
    RunResult whole = RunInProcess(RunGridleaf, "/R300 /O" + dir + "/pg", input);
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::set<std::string> pages = Names();
    std::string pageText;
    for (const std::string& name : pages) pageText += name + ":" + Read(name);
    for (const std::string& name : pages) std::filesystem::remove(dir + "/" + name);

    for (int number : {SIGALRM, SIGUSR1, SIGTERM}) {
        struct sigaction own {
        }, previous{};
        own.sa_handler = [](int) { caughtSignals = caughtSignals + 1; };
        sigemptyset(&own.sa_mask);
        ASSERT_EQ(sigaction(number, &own, &previous), 0);
        caughtSignals = 0;
        SignallingSource source(input, number);
        std::istream in(&source);
        TestPlan plan;
        plan.threads = 1;  // pages go out as the input comes
        GivePlan(in, &plan);
        std::ostringstream out, err;
        const int status = RunGridleaf(SplitCommandLine("/R300 /O" + dir + "/pg"), in, out, err);
        sigaction(number, &previous, nullptr);
        EXPECT_EQ(caughtSignals, 1) << strsignal(number);
        EXPECT_EQ(status, 0) << strsignal(number) << ": " << err.str();
        EXPECT_EQ(Names(), pages) << strsignal(number);
        std::string text;
        for (const std::string& name : Names()) text += name + ":" + Read(name);
        EXPECT_TRUE(text == pageText) << strsignal(number);
        for (const std::string& name : Names()) std::filesystem::remove(dir + "/" + name);
    }
}

// The temporary names are not known in advance: names another user could make
// first in the folder do not keep the page from being written.
TEST_F(PageFolder, TemporaryNamesCannotBeTakenInAdvance) {
    for (int serial = 0; serial < 200; ++serial) {
        const std::string name = dir + "/.gridleaf-" + std::to_string(getpid()) + "-" + std::to_string(serial) + ".tmp";
        std::ofstream(name) << "taken";
    }
    RunResult r = RunInProcess(RunGridleaf, "/R1 /O" + dir + "/pg", "a\nb\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Names().size(), 202u);
    EXPECT_NE(Read("pg.htm"), "");
    EXPECT_NE(Read("pg2.htm"), "");
}

// A page gets the mode a plain create gives it: 0666 less the umask.
TEST_F(PageFolder, PageModeFollowsTheUmask) {
    for (mode_t mask : {022, 027, 077, 0}) {
        const mode_t old = umask(mask);
        RunResult r = RunInProcess(RunGridleaf, "/O" + dir + "/pg", "a\n");
        umask(old);
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat info;
        ASSERT_EQ(stat((dir + "/pg.htm").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
        std::filesystem::remove(dir + "/pg.htm");
    }
}

// The link holds the next page's file name without its folder, percent-encoded
// where a path needs it; ordinary names stand as they are.
TEST(PageLink, NameWithoutFolderEncodedForAPath) {
    const struct {
        std::string page;
        std::string link;
    } cases[] = {
        {"pg2.htm", "pg2.htm"},
        {"sub/pg2.htm", "pg2.htm"},
        {"/abs/dir/Page_2-x.htm", "Page_2-x.htm"},
        {"2.htm", "2.htm"},
        {"a b#c?d%e.htm", "a%20b%23c%3Fd%25e.htm"},
        {"x\" onmouseover=\"alert(1)2.htm", "x%22%20onmouseover%3D%22alert%281%292.htm"},
        {"R&D<>'.htm", "R%26D%3C%3E%27.htm"},
        {"c:d;e+f,g@h!i$j*k=l~m.htm", "c%3Ad%3Be%2Bf%2Cg%40h%21i%24j%2Ak%3Dl~m.htm"},
        {"back\\slash\ttab.htm", "back%5Cslash%09tab.htm"},
        {"caf\xc3\xa9\x80\xff.htm", "caf%C3%A9%80%FF.htm"},
    };
    for (const auto& c : cases) EXPECT_EQ(PageLink(c.page), c.link) << c.page;
}

// A page in a folder links to the next by its name alone: a browser resolves
// the link against the page's own folder.
TEST_F(PageFolder, LinkToTheNextPageHoldsItsNameAlone) {
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0777), 0);
    for (const char* pBase : {"/sub/pg", "/sub/R&D 2024 #3?\""}) {
        RunResult r = RunInProcess(RunGridleaf, Arguments{"/R1", "/D", "/O" + dir + pBase}, "a\nb\n");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string base = std::string(pBase).substr(5);
        const std::string next = PageLink(base + "2.htm");
        EXPECT_EQ(Read("sub/" + base + ".htm"),
                  "\r\n<TR>\r\n<TD>a</TD>\r\n</TR>\r\n\r\n<P><A HREF=\"" + next + "\">Next Page</A>\r\n")
            << pBase;
        EXPECT_EQ(next.find_first_of("\"&<>/"), std::string::npos) << next;
    }
}

}  // namespace
