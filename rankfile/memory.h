// Large memory straight from the system, and how much of it a sort may hold.
#pragma once

#include <sys/mman.h>

#include <cstddef>

// Whole pages, aligned for huge pages where the size allows; null when the system
// has none left. Pages are not touched here, so untouched parts cost no memory.
void* TakeMemory(size_t bytes);
void GiveMemory(void* pCur, size_t bytes);
// Has the system back the pages with memory now, leaving their content as it is,
// so that another thread may be writing to them meanwhile. Only a hint.
void PrepareMemory(void* pCur, size_t bytes);
// madvise's advice that backs pages with memory at once, or 0 where the system
// has none (nothing is done then).
constexpr int kPopulateAdvice =
#ifdef MADV_POPULATE_WRITE
    MADV_POPULATE_WRITE;
#else
    0;
#endif
// PrepareMemory with the given advice, 0 for none.
void PrepareMemoryWith(int advice, void* pCur, size_t bytes);

// Owns one TakeMemory area.
class MemoryArea {
public:
    MemoryArea() = default;
    explicit MemoryArea(size_t bytes) : pData(TakeMemory(bytes)), size(pData ? bytes : 0) {}
    ~MemoryArea() { Release(); }
    MemoryArea(MemoryArea&& other) noexcept : pData(other.pData), size(other.size) { other.pData = nullptr; }
    MemoryArea& operator=(MemoryArea&& other) noexcept {
        if (this != &other) {
            Release();
            pData = other.pData;
            size = other.size;
            other.pData = nullptr;
        }
        return *this;
    }

    unsigned char* Data() const { return static_cast<unsigned char*>(pData); }
    size_t Size() const { return size; }
    explicit operator bool() const { return pData != nullptr; }

private:
    void Release() {
        if (pData) GiveMemory(pData, size);
        pData = nullptr;
    }

    void* pData = nullptr;
    size_t size = 0;
};

// Threads a sort may run, wanted at most: fewer under an address-space or
// data-size limit that leaves no room for their stacks beside the program's own
// room and the least budget.
size_t MachineThreads(size_t wanted);
// Bytes of records a sort holds in memory before it writes sorted runs to
// temporary files: a share of physical memory, less under an address-space or
// data-size limit.
size_t MachineMemoryBudget(size_t threads);
