/*
 * Runs the fuzzer's bytes as input to RunWordmill through FuzzProgram, under fixed command lines
 * that cover /L, /T, /TF, /S, /W, /P and field lists.
 */
#include "driver.h"
#include "wordmill.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    // Written once, on the first call; it holds a title line, wildcard entries and a blank line.
    static const std::string db =
        FuzzFile("db", "Search\tReplace\nab\tAB\nthe\tTHE\na*c\t[*]\n*x*\t\\2\\1\n\n  \tsp\n***\t*-*-*\n");
    static const std::vector<std::string> sets = {
        "/L a b",
        "/S /L a b",
        "/W /L the THE",
        "/P /L a*b [\\1]",
        "/P3 /L *a* *b*",
        "1 2 /T " + db,
        "2 /T " + db,
        "/F Search /TF " + db + " Search Replace",
        "/S /T " + db,
        "/W 1 3 /T " + db,
        "/P /T " + db,
        "/P0 /L \"*\" \"**\"",
        "/L \"a\\tb\" \"x\\ny\"",
        "/I",
    };
    return FuzzProgram(RunWordmill, sets, pData, size);
}
