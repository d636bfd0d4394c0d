// Large memory straight from the system, and how much of it a sort may hold.
#pragma once

#include <cstddef>

// Whole pages, aligned for huge pages where the size allows; null when the system
// has none left. Pages are not touched here, so untouched parts cost no memory.
void* TakeMemory(size_t bytes);
void GiveMemory(void* p, size_t bytes);
// Has the system back the pages with memory now, leaving their content as it is,
// so that another thread may be writing to them meanwhile. Only a hint.
void PrepareMemory(void* p, size_t bytes);

// Owns one TakeMemory area.
class MemoryArea {
public:
    MemoryArea() = default;
    explicit MemoryArea(size_t bytes) : p(TakeMemory(bytes)), size(p ? bytes : 0) {}
    ~MemoryArea() { Release(); }
    MemoryArea(MemoryArea&& other) noexcept : p(other.p), size(other.size) { other.p = nullptr; }
    MemoryArea& operator=(MemoryArea&& other) noexcept {
        if (this != &other) {
            Release();
            p = other.p;
            size = other.size;
            other.p = nullptr;
        }
        return *this;
    }

    unsigned char* Data() const { return static_cast<unsigned char*>(p); }
    size_t Size() const { return size; }
    explicit operator bool() const { return p != nullptr; }

private:
    void Release() {
        if (p) GiveMemory(p, size);
        p = nullptr;
    }

    void* p = nullptr;
    size_t size = 0;
};

// Bytes of records a sort holds in memory before it writes sorted runs to
// temporary files: a share of physical memory, less under an address-space or
// data-size limit.
size_t MachineMemoryBudget(size_t threads);
