// A filter run on every core: the input is cut into blocks of whole line pieces,
// worker threads run the filter on the blocks, and their outputs go out in input
// order. The pieces a filter sees, and so its output, are those of one reader.
#pragma once

#include <cstddef>
#include <functional>

#include "textstream.h"
#include "toolframe.h"
#include "workers.h"

// The filter: reads pieces from in until in ends (which it does once out has
// failed), and returns 0; or stops early with a status of its own, which ends
// the run after its output.
using BlockWork = std::function<int(TextReader& in, TextWriter& out)>;
// Makes the filter of one thread, with any state it changes as it goes its own.
// Called on the thread that runs RunInBlocks, before any filter starts.
using BlockWorkMaker = std::function<BlockWork()>;
// Takes the output of one block, whole; false stops the run.
using BlockDelivery = std::function<bool(const char* pBytes, size_t size)>;

// How a run shares the processors. Where either end of a pipe should keep a run
// to one thread, the program's run decides (Tool::SharingPlan).
struct BlockPlan {
    size_t blockSize = size_t(1) << 17;  // bytes of input a block holds, at least
    size_t threads = ProcessorsAvailable();
    size_t writerRoom = 0;  // the first buffer of a block's output (0: the usual)
};

// Bytes a run on one thread asks for in each read: fewer calls to the system.
// Blocks handed to threads hold the reader's buffer, so their reads stay small.
constexpr size_t kAloneReadSize = size_t{1} << 18;

// Runs work() on this thread over what is left of input, read meanwhile in
// pieces of kAloneReadSize; returns its status.
template <class Work>
int RunAlone(TextReader& input, Work work) {
    const size_t readSize = input.ReadSize();
    input.SetReadSize(kAloneReadSize);
    const int status = work();
    input.SetReadSize(readSize);
    return status;
}

// True when a run of plan shares what is left of input between threads: the
// plan has more than one, and one block does not hold all the rest.
bool SharesBlocks(TextReader& input, const BlockPlan& plan);

// Runs the filters of makeWork over what is left of input, writing to output
// (each filter's writer has output's line end).
// Unless the run shares its input (SharesBlocks), one filter runs once on this
// thread; otherwise a filter a thread, a block at a time. Reading stops once a
// write to output has failed (input ends then, as EndWhenFailed makes it), or a
// filter has stopped early: the output then
// ends with that block's, and its status is returned (else 0). An exception
// thrown by a filter is thrown again here, once every thread has stopped.
int RunInBlocks(TextReader& input, TextWriter& output, size_t maxChars, const BlockWorkMaker& makeWork,
                const BlockPlan& plan);

// As above, always in blocks (on this thread alone when the plan has one): each
// block's output, written with the line end ending, is handed to deliver in
// input order, on this thread, never on another. Reading stops once deliver has
// returned false or a filter has stopped early; nothing is delivered after that
// block.
int RunInBlocks(TextReader& input, size_t maxChars, const BlockWorkMaker& makeWork, const BlockPlan& plan,
                const BlockDelivery& deliver, LineEnding ending);

// A block filter that cuts each record of its input as far as lastField and runs
// body(cuts, out) on it, until the input ends. body returns 0
// to go on, or a status that stops the run. The cuts are the filter's own.
template <class Body>
BlockWork RecordWork(int lastField, Body body) {
    return [cuts = FieldCuts(lastField), body](TextReader& in, TextWriter& out) mutable {
        while (cuts.Read(in, kPieceLength))
            if (int status = body(static_cast<const FieldCuts&>(cuts), out)) return status;
        return 0;
    };
}

template <class Body>
void Tool::ForEachRecord(int lastField, Body body) {
    RunInBlocks(
        input, output, kPieceLength,
        [&] {
            return RecordWork(lastField, [&body](const FieldCuts& cuts, TextWriter& out) {
                body(cuts, out);
                return 0;
            });
        },
        SharingPlan());
}
