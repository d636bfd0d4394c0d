// A filter run on every core: the input is cut into blocks of whole line pieces,
// worker threads run the filter on the blocks, and their outputs go out in input
// order. The pieces a filter sees, and so its output, are those of one reader.
#pragma once

#include <cstddef>
#include <functional>

#include "textstream.h"

// The filter: reads pieces from in until in ends or out has failed.
using BlockWork = std::function<void(TextReader& in, TextWriter& out)>;

// Threads worth starting: the processors this process may run on, 1 to 8.
size_t ProcessorsAvailable();

struct BlockPlan {
    size_t blockSize = size_t(1) << 17;  // bytes of input a block holds, at least
    size_t threads = ProcessorsAvailable();
};

// Runs work over what is left of input, writing to output. When one block holds
// all the rest, or there is one thread, work runs once on this thread; otherwise
// on worker threads, a block at a time. Reading stops once a write to output has
// failed. An exception thrown by work is thrown again here.
void RunInBlocks(TextReader& input, TextWriter& output, size_t maxChars, const BlockWork& work,
                 const BlockPlan& plan = BlockPlan());
