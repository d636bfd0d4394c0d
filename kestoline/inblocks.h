// A filter run on every core: the input is cut into blocks of whole line pieces,
// worker threads run the filter on the blocks, and their outputs go out in input
// order. The pieces a filter sees, and so its output, are those of one reader.
#pragma once

#include <cstddef>
#include <functional>

#include "textstream.h"
#include "workers.h"

// The filter: reads pieces from in until in ends or out has failed, and returns
// 0; or stops early with a status of its own, which ends the run after its output.
using BlockWork = std::function<int(TextReader& in, TextWriter& out)>;
// Makes the filter of one thread, with any state it changes as it goes its own.
// Called on the thread that runs RunInBlocks, before any filter starts.
using BlockWorkMaker = std::function<BlockWork()>;

// How a run shares the processors. Where either end of a pipe should keep a run
// to one thread, the program's run decides (Tool::SharingPlan).
struct BlockPlan {
    size_t blockSize = size_t(1) << 17;  // bytes of input a block holds, at least
    size_t threads = ProcessorsAvailable();
};

// Runs the filters of makeWork over what is left of input, writing to output.
// When one block holds all the rest or the plan has one thread, one filter runs
// once on this thread; otherwise a filter a thread, a block at a time. Reading
// stops once a write to output has failed, or a filter has stopped early: the
// output then ends with that block's, and its status is returned (else 0). An
// exception thrown by a filter is thrown again here, once every thread has stopped.
int RunInBlocks(TextReader& input, TextWriter& output, size_t maxChars, const BlockWorkMaker& makeWork,
                const BlockPlan& plan);
