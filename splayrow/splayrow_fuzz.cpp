/*
 * Fuzz entry point that hands RunSplayrow, the fuzz bytes and fixed SPLAYROW command lines to
 * FuzzProgram.
 */
#include "driver.h"
#include "splayrow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    static const std::vector<std::string> sets = {
        "1", "/D; 2", "/D 1", "/F name", "\"/D,; \" 3", "/F /D\xff 2", "\" -1\"",
    };
    return FuzzProgram(RunSplayrow, sets, pData, size);
}
