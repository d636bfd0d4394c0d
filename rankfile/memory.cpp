#include "memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "workers.h"

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// Room the program itself takes in its address space: code, libraries, stacks.
constexpr size_t kProgramRoom = size_t(16) << 20;
constexpr size_t kThreadRoom = size_t(8) << 20;
constexpr size_t kLeastBudget = size_t(1) << 20;

size_t PhysicalMemory() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return size_t(1) << 30;
    return static_cast<size_t>(pages) * static_cast<size_t>(pageSize);
}

// Room the program and its threads take in its address space.
size_t Room(size_t threads) { return kProgramRoom + threads * kThreadRoom; }

}  // namespace

void* TakeMemory(size_t bytes) {
    if (bytes == 0) return nullptr;
    size_t align = bytes >= kHugePage ? kHugePage : 0;
    void* pCur = mmap(nullptr, bytes + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pCur == MAP_FAILED) return nullptr;
    if (!align) return pCur;
    // trim the mapping to an aligned stretch so the kernel can back it with huge pages
    uintptr_t start = reinterpret_cast<uintptr_t>(pCur);
    uintptr_t aligned = (start + align - 1) & ~(align - 1);
    if (aligned > start) munmap(pCur, aligned - start);
    if (size_t tail = start + align - aligned) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void GiveMemory(void* pCur, size_t bytes) {
    if (pCur) munmap(pCur, bytes);
}

void PrepareMemoryWith(int advice, void* pCur, size_t bytes) {
    if (advice != 0) madvise(pCur, bytes, advice);
}

void PrepareMemory(void* pCur, size_t bytes) { PrepareMemoryWith(kPopulateAdvice, pCur, bytes); }

size_t MachineThreads(size_t wanted) {
    // A thread the limit leaves no room for would take the room of the budget.
    const size_t limit = SpaceLimit();
    size_t threads = std::max<size_t>(wanted, 1);
    while (threads > 1 && limit < Room(threads) + 2 * kLeastBudget) --threads;
    return threads;
}

size_t MachineMemoryBudget(size_t threads) {
    size_t budget = PhysicalMemory() / 4;
    const size_t limit = SpaceLimit();
    if (limit != SIZE_MAX) {
        // the held records, the sort's work areas and the merge's buffers share what is left
        size_t left = limit > Room(threads) ? limit - Room(threads) : 0;
        budget = std::min(budget, left / 2);
    }
    return std::max(budget, kLeastBudget);
}
