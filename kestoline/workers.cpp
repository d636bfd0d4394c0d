#include "workers.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

#include "signalsheld.h"

size_t ProcessorsAvailable() {
    cpu_set_t set;
    size_t count = sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<size_t>(CPU_COUNT(&set))
                                                               : std::thread::hardware_concurrency();
    return std::clamp<size_t>(count, 1, 8);
}

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        fStopping = true;
    }
    wake.notify_all();
    for (std::thread& thread : threads) thread.join();
}

size_t Workers::Start(size_t count) {
    SignalsHeld held;
    while (threads.size() < count) {
        try {
            threads.emplace_back(&Workers::Serve, this, threads.size() + 1);
        } catch (const std::system_error&) {
            break;
        }
    }
    return threads.size();
}

void Workers::Queue(Job job, bool fOffered) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back({std::move(job), fOffered});
    }
    wake.notify_one();
}

void Workers::Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!queue.empty()) {
        Queued next = std::move(queue.front());
        queue.pop_front();
        if (next.fOffered) continue;
        lock.unlock();
        Run(next.job, 0);
        lock.lock();
    }
    idle.wait(lock, [this] { return busy == 0; });
    if (std::exception_ptr thrown = error) {
        error = nullptr;
        std::rethrow_exception(thrown);
    }
}

void Workers::Serve(size_t worker) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return fStopping || !queue.empty(); });
        if (fStopping) return;  // nobody waits for the jobs any more
        Queued next = std::move(queue.front());
        queue.pop_front();
        ++busy;
        lock.unlock();
        Run(next.job, worker);
        lock.lock();
        if (--busy == 0 && queue.empty()) idle.notify_all();
    }
}

void Workers::Run(const Job& job, size_t worker) {
    try {
        job(worker);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!error) error = std::current_exception();
    }
}
