// The floor of a streaming filter: reads standard input in large pieces and finds
// every TAB and line end with the scan form the programs use, counting them.
// Writes "<tabs> <line ends>" to standard output.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "tabscan.h"

int main() {
    constexpr size_t kPiece = size_t{1} << 20;
    // The scan may read 63 bytes past the piece.
    std::vector<char> buffer(kPiece + 64);
    // A line of a piece holds at most kPiece TABs: the scan never stops short.
    // Left unset, so that only the pages the longest line needs are touched.
    const std::unique_ptr<size_t[]> pTabs(new size_t[kPiece]);
    const TabScan pScan = ChosenTabScan();
    unsigned long long tabTotal = 0, lineTotal = 0;
    for (;;) {
        const ssize_t got = read(0, buffer.data(), kPiece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            std::perror("floor: read");
            return 1;
        }
        if (got == 0) break;
        const size_t limit = static_cast<size_t>(got);
        for (size_t i = 0; i < limit;) {
            size_t count = 0, lf = limit;
            const size_t at = pScan(buffer.data(), i, limit, pTabs.get(), kPiece, count, lf);
            tabTotal += count;
            if (lf < limit) {
                ++lineTotal;
                i = lf + 1;
            } else {
                i = at < limit ? at : limit;
            }
        }
    }
    std::printf("%llu %llu\n", tabTotal, lineTotal);
    return 0;
}
