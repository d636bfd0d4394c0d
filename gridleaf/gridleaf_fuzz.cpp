#include "driver.h"
#include "gridleaf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    static const std::string page =
        FuzzFile("page", "<html><title>%PAGE%</title>\n%DATE% %PAGE% %DATE%\n%TABLE%\n<p>%PAGE%</p></html>\n");
    static const std::vector<std::string> sets = {
        "",
        "/F",
        "/F /J1 /R3",
        "/J2 /R2 /M",
        "/A /D /N2",
        "/R0",
        "/F /J1 /R2 /T" + page,
        "/J1 /R1 /Opage",
        "/M /D /R99999999999",
        "/N /J",
    };
    return FuzzProgram(RunGridleaf, sets, pData, size);
}
