#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "endingsignals.h"
#include "gridleaf.h"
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
#else
        EXPECT_EQ(status, 128 + number) << pName;
#endif
        EXPECT_EQ(Names(), done) << pName;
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

}  // namespace
