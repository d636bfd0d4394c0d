#include "inblocks.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "workers.h"

namespace {

// Waits for another thread that holds something only briefly: spinning first is
// much cheaper than sleeping and being woken, which costs both threads.
constexpr int kSpins = 2000;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void LockSpinning(std::mutex& mutex) {
    for (int i = 0; i < kSpins; ++i) {
        if (mutex.try_lock()) return;
        Pause();
    }
    mutex.lock();
}

// The threads' shared state: each takes the next block from the input in turn
// and runs the work on it alone. Outputs go out in input order: whoever finishes
// the block next in line writes it and those behind it that are done.
class BlockRun {
public:
    BlockRun(TextReader& in, TextWriter& out, size_t pieceLength, size_t size, size_t threads)
        : input(in), output(out), maxChars(pieceLength), blockSize(size), done(2 * threads) {}

    // One thread's share with its filter, until the input ends or the run stops.
    void Serve(const BlockWork& work) {
        TextBlock block;
        TextReader reader(nullptr);
        auto pKept = std::make_unique<TextWriter>();
        for (;;) {
            size_t number;
            {
                LockSpinning(reading);
                std::lock_guard<std::mutex> lock(reading, std::adopt_lock);
                if (stopping || !input.TakeBlock(block, blockSize, maxChars)) return;
                number = taken++;
            }
            reader.Load(block);
            const int stopped = work(reader, *pKept);
            reader.Unload(block);
            pKept = Deliver(number, std::move(pKept), stopped);
        }
    }
    // Runs Serve; what it throws stops the other threads too.
    void ServeStopping(const BlockWork& work) {
        try {
            Serve(work);
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(writing);
                stopping = true;
            }
            turn.notify_all();
            throw;
        }
    }
    int Status() const { return status; }

private:
    // Hands over the output of a block and its filter's status; returns an empty
    // writer for the next block.
    std::unique_ptr<TextWriter> Deliver(size_t number, std::unique_ptr<TextWriter> pKept, int blockStatus) {
        std::unique_lock<std::mutex> lock(writing);
        // Outputs wait for at most a few blocks, or a stalled thread would let
        // the others' pile up.
        turn.wait(lock, [&] { return number < written + done.size() || stopping; });
        if (stopping) return pKept;
        done[number % done.size()] = {std::move(pKept), blockStatus};
        const size_t before = written;
        while (Done& next = done[written % done.size()]) {
            output.PutWritten(next.pOutput->Data(), next.pOutput->Size());
            next.pOutput->Clear();
            spare.push_back(std::move(next.pOutput));
            ++written;
            // Once a filter has stopped early or a write has failed, nothing more
            // is read or written.
            if (next.status) {
                status = next.status;
                stopping = true;
                break;
            }
            if (output.Failed()) stopping = true;
        }
        if (spare.empty()) spare.push_back(std::make_unique<TextWriter>());
        pKept = std::move(spare.back());
        spare.pop_back();
        const bool fMoved = written != before;
        lock.unlock();
        if (fMoved) turn.notify_all();
        return pKept;
    }

    // A block's output waiting for its turn, with its filter's status.
    struct Done {
        std::unique_ptr<TextWriter> pOutput;
        int status = 0;
        explicit operator bool() const { return pOutput != nullptr; }
    };

    TextReader& input;
    TextWriter& output;
    const size_t maxChars;
    const size_t blockSize;

    std::mutex reading;  // input, taken
    size_t taken = 0;
    std::mutex writing;  // output, done, spare, written, status; stopping changes under it
    std::condition_variable turn;
    std::vector<Done> done;  // outputs waiting, by block number
    std::vector<std::unique_ptr<TextWriter>> spare;
    size_t written = 0;
    std::atomic<bool> stopping{false};
    int status = 0;
};

}  // namespace

int RunInBlocks(TextReader& input, TextWriter& output, size_t maxChars, const BlockWorkMaker& makeWork,
                const BlockPlan& plan) {
    if (plan.threads < 2 || input.Fill(plan.blockSize)) return makeWork()(input, output);
    Workers workers;
    std::vector<BlockWork> works(workers.Start(plan.threads - 1) + 1);
    for (BlockWork& work : works) work = makeWork();
    BlockRun run(input, output, maxChars, plan.blockSize, works.size());
    for (const BlockWork& work : works) workers.Post([&run, &work](size_t) { run.ServeStopping(work); });
    workers.Wait();
    return run.Status();
}
