/*
 * Hands the fuzz bytes to FuzzProgram with COLDEAL command lines covering names, zero and negative
 * numbers.
 */
#include "coldeal.h"
#include "driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    static const std::vector<std::string> sets = {
        "1", "3 1 2 2", "/F 1 name", "/F a b c", "0", "/F \"\" 2", "-f 200 -1 4",
    };
    return FuzzProgram(RunColdeal, sets, pData, size);
}
