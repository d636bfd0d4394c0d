#include "driver.h"
#include "rankfile.h"

namespace {

// A budget from a byte to a few blocks, on 1 to 3 threads: the records go to
// temporary files in many runs, merged a few at a time.
int RunInLittleMemory(ProgramEntry, const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err,
                      uint64_t seed) {
    SortLimits limits;
    limits.memory = 1 + (seed >> 8) % 200000;
    limits.threads = 1 + seed % 3;
    limits.tempFolder = FuzzFolder();
    return RunRankfile(args, in, out, err, limits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    static const std::vector<std::string> sets = {
        "", "1", "/T 2 1", "/F name", "/T /F 3 2 1", "/T 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22",
    };
    FuzzOptions options;
    options.pVariant = RunInLittleMemory;
    options.mostCopies = 4;
    return FuzzProgram(RunRankfile, sets, pData, size, options);
}
