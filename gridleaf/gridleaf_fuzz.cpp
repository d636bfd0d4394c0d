/*
 * Fuzz entry point: FuzzProgram runs each input through GRIDLEAF under every command line of a
 * fixed set, with the date pinned. The sets cover joins, anchors, paging, /D, zero and huge
 * limits, and page files with and without a template that FuzzFile makes once.
 */
#include "driver.h"
#include "gridleaf.h"

namespace {

// The same date every run, so that the two runs of an input agree.
int RunAtFixedTime(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    std::tm time{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 13 December 2026, 09:00.
    time.tm_year = 126;
    time.tm_mon = 11;
    time.tm_mday = 13;
    time.tm_hour = 9;
    return RunGridleaf(args, in, out, err, time);
}

}  // namespace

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
        "/J1 /R1 /O@OUT@page",
        "/M /D /R99999999999",
        "/N /J",
        "/F /J2 /R7 /T" + page + " /O@OUT@p",
        "/J3 /R50 /O@OUT@q",
        "--lf /F /J1 /R2 /T" + page + " /O@OUT@l",
    };
    return FuzzProgram(RunAtFixedTime, sets, pData, size);
}
