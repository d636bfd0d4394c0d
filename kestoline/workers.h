// Helper threads for the calling thread. Jobs handed to them run in the order
// given, each on whichever thread takes it first, the caller's included while it
// waits for them.
#pragma once

#include <pthread.h>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads worth starting: the processors this process may run on, 1 to 8.
size_t ProcessorsAvailable();

// The lower of the address-space and data-size limits, or SIZE_MAX when there
// is none.
size_t SpaceLimit();

// Of wanted helpers, those that the lower of the address-space and data-size
// limits leaves room for, each taking roomEach, beside what the process holds
// now and room of its own for the caller.
size_t HelpersTheLimitAllows(size_t wanted, size_t roomEach);

class Workers {
public:
    // A helper's stack: its jobs keep their data on the heap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr size_t kStackSize = size_t(4) << 20;
#else
    static constexpr size_t kStackSize = size_t(512) << 10;
#endif

    // A job learns which thread runs it: 0 for the caller's, 1 to Helpers() for a
    // helper's. A job that captures no more than two pointers is kept without
    // allocating.
    using Job = std::function<void(size_t worker)>;

    Workers() = default;
    // Jobs not begun are dropped; those running are waited for.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Starts helpers until there are count, each on a stack of kStackSize. They
    // start with the termination signals blocked, so those always reach the main
    // thread; a helper the system will not start, or has no memory for, is one
    // fewer. Returns how many there are.
    // roomEach: memory each helper's jobs take besides its stack. Under an
    // address-space or data-size limit, only the helpers that leave the caller
    // its own room beside them are started.
    size_t Start(size_t count, size_t roomEach = 0);
    size_t Helpers() const { return threads.size(); }

    void Post(Job job) { Queue(std::move(job), false); }
    // A job worth doing only beside the caller: Wait drops it if no helper has begun it.
    void Offer(Job job) { Queue(std::move(job), true); }
    // Runs the jobs no helper has taken on this thread, then waits for those the
    // helpers run. The first exception a job threw is thrown again here.
    void Wait();

private:
    struct Queued {
        Job job;
        bool fOffered;
    };

    void Queue(Job job, bool fOffered);
    void Serve(size_t worker);
    // Runs a job, keeping the first exception thrown.
    void Run(const Job& job, size_t worker);

    static void* Enter(void* pStart);

    std::vector<pthread_t> threads;
    std::mutex mutex;  // everything below
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Queued> queue;
    size_t busy = 0;  // jobs the helpers run
    bool fStopping = false;
    std::exception_ptr error;
};
