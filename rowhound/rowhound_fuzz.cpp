/*
 * Fuzz entry point that hands RunRowhound, the fuzz bytes and a fixed table of ROWHOUND command
 * lines to FuzzProgram.
 */
#include "driver.h"
#include "rowhound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    static const std::vector<std::string> sets = {
        "1 abc",           "/P 1 a*b?c", "/N /P 2 *x*", "/F name *",
        "/P 1 *",          "/P 1 ?",     "/NP 1 \"\"",  "/F /P a ** b ?*? c *a*",
        "/P 3 *\xe9*\x01",
    };
    return FuzzProgram(RunRowhound, sets, pData, size);
}
