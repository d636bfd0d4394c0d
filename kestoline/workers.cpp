/*
 * Runs jobs on pthread helpers sized to the processors and the memory limits, with the waiting
 * caller as one more worker. One mutex guards the queue, the busy count, the stop flag and the
 * first exception: Queue adds a job and wakes one helper, Serve loops taking jobs, and Wait drains
 * what is left on the calling thread, dropping offered jobs, then sleeps until busy is zero and
 * rethrows any kept exception. The destructor stops the helpers and joins them.
 */
#include "workers.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "signalsheld.h"

size_t ProcessorsAvailable() {
    cpu_set_t set;
    size_t count = sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<size_t>(CPU_COUNT(&set))
                                                               : std::thread::hardware_concurrency();
    // hardware_concurrency may report 0, which the clamp turns into 1.
    return std::clamp<size_t>(count, 1, 8);
}

namespace {
// What the process has in its address space now; 0 when it cannot tell.
size_t AddressSpaceUsed() {
    std::FILE* pFile = std::fopen("/proc/self/statm", "r");
    if (!pFile) return 0;
    unsigned long pages = 0;
    const bool fRead = std::fscanf(pFile, "%lu", &pages) == 1;
    std::fclose(pFile);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // The first field of statm is the total program size in pages.
    return fRead && pageSize > 0 ? pages * static_cast<size_t>(pageSize) : 0;
}

// Room the caller keeps for itself beside the helpers.
constexpr size_t kCallerRoom = size_t(8) << 20;

// The soft limit of resource, or SIZE_MAX when there is none.
size_t SoftLimit(int resource) {
    struct rlimit limit;
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return static_cast<size_t>(limit.rlim_cur);
}
}  // namespace

size_t SpaceLimit() { return std::min(SoftLimit(RLIMIT_AS), SoftLimit(RLIMIT_DATA)); }

size_t HelpersTheLimitAllows(size_t wanted, size_t roomEach) {
    const size_t limit = SpaceLimit();
    if (limit == SIZE_MAX || wanted == 0) return wanted;
    const size_t used = AddressSpaceUsed() + kCallerRoom;
    if (used >= limit) return 0;
    // Example: a 64 MiB limit with 20 MiB in use leaves 64 - 28 = 36 MiB once the caller's 8 MiB
    // is set aside, room for 4 helpers of 9 MiB each; at or over the limit none start.
    return roomEach == 0 ? wanted : std::min(wanted, (limit - used) / roomEach);
}

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock so no helper can check its condition and then sleep through the
        // notify.
        fStopping = true;
    }
    wake.notify_all();
    for (pthread_t thread : threads) pthread_join(thread, nullptr);
}

namespace {
struct HelperStart {
    Workers* pWorkers;
    size_t worker;
};
}  // namespace

void* Workers::Enter(void* pStart) {
    // Enter owns the HelperStart from here; Start releases it only after pthread_create succeeds.
    std::unique_ptr<HelperStart> start(static_cast<HelperStart*>(pStart));
    start->pWorkers->Serve(start->worker);
    return nullptr;
}

size_t Workers::Start(size_t count, size_t roomEach) {
    const size_t stack = std::max(kStackSize, static_cast<size_t>(PTHREAD_STACK_MIN));
    count =
        threads.size() + HelpersTheLimitAllows(count > threads.size() ? count - threads.size() : 0, stack + roomEach);
    pthread_attr_t attributes;
    if (count <= threads.size() || pthread_attr_init(&attributes) != 0) return threads.size();
    pthread_attr_setstacksize(&attributes, stack);
    // New threads inherit the creating thread's signal mask, so holding signals here is what
    // starts the helpers with them blocked.
    SignalsHeld held;
    while (threads.size() < count) {
        try {
            // Reserving first means push_back cannot fail once a thread runs, which would leave
            // that thread unjoined.
            threads.reserve(threads.size() + 1);
            // Helpers are numbered from 1; 0 is the caller's.
            auto start = std::make_unique<HelperStart>(HelperStart{this, threads.size() + 1});
            pthread_t thread;
            if (pthread_create(&thread, &attributes, &Workers::Enter, start.get()) != 0) break;
            start.release();
            threads.push_back(thread);
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    pthread_attr_destroy(&attributes);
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
    // busy counts only the helpers' jobs, so this waits for the ones they took before the queue
    // emptied.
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
        // Later exceptions are dropped; Wait rethrows only the first.
        if (!error) error = std::current_exception();
    }
}
