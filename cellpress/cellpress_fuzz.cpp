/*
 * Hands the fuzz bytes to FuzzProgram with CELLPRESS command lines, both valid and rejected
 * formats.
 */
#include "cellpress.h"
#include "driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    static const std::vector<std::string> sets = {
        "1 %s", "2 \"[%-10.3s]\"", "1 %q%s%q",     "/F name <%s>", "1 %5s%s%s%s", "1 %d",
        "1 %",  "3 %%q%s%%",       "1 %.0s%9999s",
    };
    return FuzzProgram(RunCellpress, sets, pData, size);
}
