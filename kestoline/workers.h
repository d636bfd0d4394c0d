// Helper threads for the calling thread. Jobs handed to them run in the order
// given, each on whichever thread takes it first, the caller's included while it
// waits for them.
#pragma once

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

class Workers {
public:
    // A job learns which thread runs it: 0 for the caller's, 1 to Helpers() for a
    // helper's. A job that captures no more than two pointers is kept without
    // allocating.
    using Job = std::function<void(size_t worker)>;

    Workers() = default;
    // Jobs not begun are dropped; those running are waited for.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Starts helpers until there are count. They start with the termination
    // signals blocked, so those always reach the main thread; a helper the system
    // will not start is one fewer. Returns how many there are.
    size_t Start(size_t count);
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

    std::vector<std::thread> threads;
    std::mutex mutex;  // everything below
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Queued> queue;
    size_t busy = 0;  // jobs the helpers run
    bool fStopping = false;
    std::exception_ptr error;
};
