#include "endingsignals.h"

#include <signal.h>

namespace {
// Default action: terminate, or terminate with a core dump.
constexpr int kNamed[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// Adds number unless the list has it already (some systems give one signal two names).
void Add(EndingSignals& list, int number) {
    for (int known : list)
        if (known == number) return;
    if (list.count < EndingSignals::kMaxCount) list.numbers[list.count++] = number;
}
}  // namespace

EndingSignals AllEndingSignals() {
    EndingSignals list;
    for (int number : kNamed) Add(list, number);
#ifdef SIGRTMIN
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) Add(list, number);
#endif
    return list;
}
