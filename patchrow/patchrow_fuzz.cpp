/*
 * Hands RunPatchrow, the fuzzer's bytes and six command lines covering /A, /F, /I and field names
 * to FuzzProgram.
 */
#include "driver.h"
#include "patchrow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    static const std::vector<std::string> sets = {
        "@IN@", "/F @IN@ a b c", "/A @IN@", "/I @IN@ Title", "/A /F /I @IN@ x y", "/F @IN@",
    };
    return FuzzProgram(RunPatchrow, sets, pData, size);
}
