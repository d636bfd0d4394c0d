// The signals whose default action ends the process: what a run's temporary
// files are removed on before the signal takes its course.
#pragma once

#include <cstddef>

struct EndingSignals {
    static constexpr size_t kMaxCount = 72;
    int numbers[kMaxCount];
    size_t count = 0;

    const int* begin() const { return numbers; }
    const int* end() const { return numbers + count; }
};

// Every signal whose default action ends the process and that a handler can
// take (all but SIGKILL): the named ones, then the real-time signals.
EndingSignals AllEndingSignals();
