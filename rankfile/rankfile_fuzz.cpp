#include "driver.h"
#include "rankfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    static const std::vector<std::string> sets = {
        "", "1", "/T 2 1", "/F name", "/T /F 3 2 1", "/T 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22",
    };
    return FuzzProgram(RunRankfile, sets, pData, size);
}
