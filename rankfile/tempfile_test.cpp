#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "endingsignals.h"
#include "testing.h"

namespace {

// A sort that spills keeps its temporary files nameless: whichever signal ends
// it, none is left in the temporary folder.
TEST(TempFiles, NoneIsLeftByASignalThatEndsTheSort) {
#ifdef KESTO_SANITIZED
    GTEST_SKIP() << "an address space limit leaves the sanitizers no room";
#else
    const TempFolder folder;
    const std::string& dir = folder.Path();
    std::string input;
    for (long i = 0; i < 400000; ++i) input += std::to_string(i * 7919 % 400000) + "\tx\n";
    for (int number : AllEndingSignals()) {
        // Under this limit the sort holds a megabyte of records: the input has
        // spilled by the time the pipe has taken it.
        int status = StopWithSignal(
            RANKFILE_EXE, {"1"}, {"TMPDIR=" + dir}, input, [] { return true; }, number, 20000 << 10);
        EXPECT_EQ(status, 128 + number) << strsignal(number);
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << strsignal(number);
    }
#endif
}

}  // namespace
