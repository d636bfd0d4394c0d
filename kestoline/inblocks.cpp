#include "inblocks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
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
// and runs the work on it alone. The run's own thread (Lead) works as the
// helpers do, and hands every output on in input order.
class BlockRun {
public:
    BlockRun(TextReader& in, const BlockDelivery& deliverTo, size_t pieceLength, const BlockPlan& plan, size_t threads,
             LineEnding ending)
        : input(in),
          pWatched(in.Watched()),
          deliver(deliverTo),
          maxChars(pieceLength),
          blockSize(plan.blockSize),
          writerRoom(plan.writerRoom),
          lineEnding(ending),
          done(2 * threads) {
        // Helpers read while this thread writes: the writer is looked at here,
        // after each delivery, never from the reader.
        input.Unwatch();
    }
    ~BlockRun() {
        if (pWatched) input.EndWhenFailed(*pWatched);
    }
    BlockRun(const BlockRun&) = delete;
    BlockRun& operator=(const BlockRun&) = delete;

    // A helper's share, until the input ends or the run stops. What the work
    // throws stops the run, but for memory: a helper that cannot have it leaves
    // its block to the others and ends, and the run goes on with fewer threads.
    void Serve(const BlockWork& work) {
        Helping helping(*this);  // ends after the worker's memory is freed
        std::unique_ptr<Worker> pWorker;
        try {
            pWorker = std::make_unique<Worker>(input, NewOutput());
        } catch (const std::bad_alloc&) {
            return;
        }
        Worker& worker = *pWorker;
        size_t number;
        while (!fAlone && Take(worker.block, number)) {
            int blockStatus;
            try {
                blockStatus = worker.Run(work);
            } catch (const std::bad_alloc&) {
                worker.pOutput.reset();
                Orphan(std::move(worker.block), number);
                return;
            } catch (...) {
                Stop();
                throw;
            }
            worker.pOutput = Hand(number, std::move(worker.pOutput), blockStatus, worker.block);
            if (!worker.pOutput) return;
        }
    }

    // The run's thread: delivers every output that is next in line, and works
    // on a block while none is.
    void Lead(const BlockWork& work) {
        Worker worker(input, NewOutput());
        size_t number;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(writing);
                DeliverReady(lock);
            }
            if (!Take(worker.block, number)) break;
            int blockStatus;
            try {
                blockStatus = worker.Run(work);
            } catch (const std::bad_alloc&) {
                // With the helpers gone, what they held is free for this thread.
                if (fAlone) throw;
                worker.pOutput.reset();
                Orphan(std::move(worker.block), number);
                GoAlone();
                worker.pOutput = NewOutput();
                continue;
            }
            std::unique_lock<std::mutex> lock(writing);
            // Its turn may be far off: deliver the others' until there is room.
            while (!stopping && number >= written + done.size())
                if (!DeliverReady(lock) && !RunOrphan(lock, work)) ready.wait(lock);
            if (stopping) return;
            done[number % done.size()] = {std::move(worker.pOutput), blockStatus};
            worker.pOutput = Spare();
        }
        size_t blocks;
        {
            std::lock_guard<std::mutex> lock(reading);
            blocks = taken;
        }
        std::unique_lock<std::mutex> lock(writing);
        for (;;) {
            DeliverReady(lock);
            if (stopping || written == blocks) return;
            if (!RunOrphan(lock, work)) ready.wait(lock);
        }
    }

    // Nothing more is read or delivered.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(writing);
            stopping = true;
        }
        room.notify_all();
        ready.notify_all();
    }

    int Status() const { return status; }

private:
    // A thread's block, the reader it loads into and the output it fills.
    struct Worker {
        Worker(const TextReader& input, std::unique_ptr<TextWriter> pFirstOutput) : pOutput(std::move(pFirstOutput)) {
            reader.UseScan(input.Scan());
        }

        TextBlock block;
        TextReader reader{nullptr};
        std::unique_ptr<TextWriter> pOutput;

        int Run(const BlockWork& work) {
            reader.Load(block);
            int blockStatus;
            try {
                blockStatus = work(reader, *pOutput);
            } catch (...) {
                reader.Unload(block);
                throw;
            }
            reader.Unload(block);
            return blockStatus;
        }
    };

    // A block a helper took and could not finish, waiting for another thread.
    struct Left {
        TextBlock block;
        size_t number;
    };

    std::vector<Left>::iterator FirstLeft() {
        return std::min_element(left.begin(), left.end(),
                                [](const Left& a, const Left& b) { return a.number < b.number; });
    }

    // Leaves a block for another thread; called with writing held.
    void Leave(TextBlock block, size_t number) {
        left.push_back({std::move(block), number});
        ++leftCount;
    }

    // Takes the block left at pLeft; called with writing held.
    void TakeLeft(std::vector<Left>::iterator pLeft, TextBlock& block, size_t& number) {
        block = std::move(pLeft->block);
        number = pLeft->number;
        left.erase(pLeft);
        --leftCount;
    }

    // Counts a helper while it serves.
    class Helping {
    public:
        explicit Helping(BlockRun& blockRun) : run(blockRun) {
            std::lock_guard<std::mutex> lock(run.writing);
            ++run.helpers;
        }
        ~Helping() {
            {
                std::lock_guard<std::mutex> lock(run.writing);
                --run.helpers;
            }
            run.ready.notify_all();
        }
        Helping(const Helping&) = delete;
        Helping& operator=(const Helping&) = delete;

    private:
        BlockRun& run;
    };

    // The run's thread has no memory left beside the helpers': they end after
    // their block, leaving what waits for room to it, and their memory is freed.
    void GoAlone() {
        std::unique_lock<std::mutex> lock(writing);
        fAlone = true;
        room.notify_all();
        for (;;) {
            DeliverReady(lock);
            if (helpers == 0 || stopping) break;
            ready.wait(lock);
        }
        spare.clear();
    }

    // Leaves a block to the others: the thread that took it goes.
    void Orphan(TextBlock block, size_t number) {
        {
            std::lock_guard<std::mutex> lock(writing);
            Leave(std::move(block), number);
        }
        ready.notify_all();
    }

    // The run's thread takes on the first block left, when its output has room;
    // called with writing held. False when there is none.
    bool RunOrphan(std::unique_lock<std::mutex>& lock, const BlockWork& work) {
        if (left.empty()) return false;
        auto pFirst = FirstLeft();
        if (pFirst->number >= written + done.size()) return false;
        if (!pSpareWorker) pSpareWorker = std::make_unique<Worker>(input, NewOutput());
        Worker& worker = *pSpareWorker;
        size_t number;
        TakeLeft(pFirst, worker.block, number);
        lock.unlock();
        const int blockStatus = worker.Run(work);
        lock.lock();
        done[number % done.size()] = {std::move(worker.pOutput), blockStatus};
        worker.pOutput = Spare();
        return true;
    }

    // A block's output waiting for its turn, with its filter's status.
    struct Done {
        std::unique_ptr<TextWriter> pOutput;
        int status = 0;
        explicit operator bool() const { return pOutput != nullptr; }
    };

    // The next block of the input and its number; false at its end or once the run stops.
    bool Take(TextBlock& block, size_t& number) {
        if (leftCount.load()) {
            std::lock_guard<std::mutex> lock(writing);
            if (!stopping && !left.empty()) {
                TakeLeft(FirstLeft(), block, number);
                return true;
            }
        }
        LockSpinning(reading);
        std::lock_guard<std::mutex> lock(reading, std::adopt_lock);
        if (stopping || !input.TakeBlock(block, blockSize, maxChars)) return false;
        number = taken++;
        return true;
    }

    // Leaves a helper's output for the run's thread; returns an empty writer for
    // the next block, or null once the run stops.
    std::unique_ptr<TextWriter> Hand(size_t number, std::unique_ptr<TextWriter> pOutput, int blockStatus,
                                     TextBlock& block) {
        std::unique_lock<std::mutex> lock(writing);
        // Outputs wait for at most a few blocks, or a stalled thread would let
        // the others' pile up.
        room.wait(lock, [&] { return number < written + done.size() || stopping || fAlone; });
        if (stopping) return nullptr;
        if (number >= written + done.size()) {
            // the run's thread goes on alone: the block is left to it
            Leave(std::move(block), number);
            lock.unlock();
            ready.notify_all();
            return nullptr;
        }
        done[number % done.size()] = {std::move(pOutput), blockStatus};
        const bool fNext = number == written;
        try {
            pOutput = Spare();
        } catch (const std::bad_alloc&) {
            pOutput = nullptr;  // the helper ends; its output is in
        }
        lock.unlock();
        if (fNext) ready.notify_one();
        return pOutput;
    }

    // A keeping writer with the run's line end and first room.
    std::unique_ptr<TextWriter> NewOutput() const {
        auto pOutput = std::make_unique<TextWriter>(writerRoom);
        pOutput->SetLineEnding(lineEnding);
        return pOutput;
    }

    // An empty writer; called with writing held.
    std::unique_ptr<TextWriter> Spare() {
        if (spare.empty()) return NewOutput();
        std::unique_ptr<TextWriter> pOutput = std::move(spare.back());
        spare.pop_back();
        return pOutput;
    }

    // Delivers the outputs next in line, with writing unlocked meanwhile; true
    // when there was one.
    bool DeliverReady(std::unique_lock<std::mutex>& lock) {
        bool fMoved = false;
        while (!stopping && done[written % done.size()]) {
            Done next = std::move(done[written % done.size()]);
            lock.unlock();
            const bool fGoOn = deliver(next.pOutput->Data(), next.pOutput->Size()) && !(pWatched && pWatched->Failed());
            next.pOutput->Clear();
            lock.lock();
            spare.push_back(std::move(next.pOutput));
            ++written;
            fMoved = true;
            // Once a filter has stopped early or the delivery has, nothing more
            // is read or delivered.
            if (next.status) {
                status = next.status;
                stopping = true;
            } else if (!fGoOn) {
                stopping = true;
            }
        }
        if (fMoved) room.notify_all();
        return fMoved;
    }

    TextReader& input;
    const TextWriter* pWatched;  // the writer whose failure ends the run
    const BlockDelivery& deliver;
    const size_t maxChars;
    const size_t blockSize;
    const size_t writerRoom;
    const LineEnding lineEnding;

    std::mutex reading;  // input, taken
    size_t taken = 0;
    std::mutex writing;             // done, spare, written, status; stopping changes under it
    std::condition_variable room;   // for helpers: written has moved, or the run stops
    std::condition_variable ready;  // for the run's thread: an output is in, or the run stops
    std::vector<Done> done;         // outputs waiting, by block number
    std::vector<std::unique_ptr<TextWriter>> spare;
    size_t written = 0;
    std::atomic<bool> stopping{false};
    int status = 0;
    std::vector<Left> left;  // under writing
    std::atomic<size_t> leftCount{0};
    std::unique_ptr<Worker> pSpareWorker;  // the run's thread's, for blocks left
    size_t helpers = 0;                    // helpers serving; under writing
    std::atomic<bool> fAlone{false};       // the run's thread goes on alone
};

}  // namespace

namespace {
// Memory a helper takes: its stack, a block of input and the outputs of a few,
// each up to a few times its input (HTML).
size_t HelperRoom(const BlockPlan& plan) { return Workers::kStackSize + 16 * plan.blockSize; }
}  // namespace

bool SharesBlocks(TextReader& input, const BlockPlan& plan) {
    return plan.threads > 1 && HelpersTheLimitAllows(plan.threads - 1, HelperRoom(plan)) > 0 &&
           !input.Fill(plan.blockSize);
}

int RunInBlocks(TextReader& input, TextWriter& output, size_t maxChars, const BlockWorkMaker& makeWork,
                const BlockPlan& plan) {
    input.EndWhenFailed(output);
    if (!SharesBlocks(input, plan)) return RunAlone(input, [&] { return makeWork()(input, output); });
    return RunInBlocks(
        input, maxChars, makeWork, plan,
        [&output](const char* pBytes, size_t size) {
            output.PutWritten(pBytes, size);
            return true;
        },
        output.Ending());
}

int RunInBlocks(TextReader& input, size_t maxChars, const BlockWorkMaker& makeWork, const BlockPlan& plan,
                const BlockDelivery& deliver, LineEnding ending) {
    // A thread whose filter cannot be had is one fewer; the run needs one.
    std::vector<BlockWork> works;
    works.push_back(makeWork());
    try {
        while (works.size() < plan.threads) works.push_back(makeWork());
    } catch (const std::bad_alloc&) {
    }
    Workers workers;
    works.resize(workers.Start(works.size() - 1, HelperRoom(plan) - Workers::kStackSize) + 1);
    BlockRun run(input, deliver, maxChars, plan, works.size(), ending);
    for (size_t i = 1; i < works.size(); ++i) workers.Offer([&run, pWork = &works[i]](size_t) { run.Serve(*pWork); });
    std::exception_ptr thrown;
    try {
        run.Lead(works[0]);
    } catch (...) {
        run.Stop();
        thrown = std::current_exception();
    }
    workers.Wait();
    if (thrown) std::rethrow_exception(thrown);
    return run.Status();
}
