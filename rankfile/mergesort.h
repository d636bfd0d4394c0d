// A stable merge sort that finds the ordered runs already in its input and merges
// in place with a buffer of half the elements. Input in order, or in a few long
// runs, costs about one pass. Nothing here allocates, so helper threads never
// touch the heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

template <class T, class Less>
class MergeSorter {
public:
    explicit MergeSorter(Less order) : less(order) {}

    // Elements a sort of n elements needs in its buffer.
    static size_t BufferSize(size_t n) { return n / 2 + 1; }

    // Sorts pItems[0, n) stably; buffer holds BufferSize(n) elements. The input's
    // natural runs, short ones lengthened by insertion, are merged so that merged
    // runs stay within twice each other.
    void Sort(T* pItems, size_t n, T* buffer) const {
        Run stack[128];
        size_t depth = 0;
        for (size_t start = 0; start < n;) {
            size_t length = RunLength(pItems + start, n - start);
            if (length < kMinRun) {
                size_t target = std::min(kMinRun, n - start);
                InsertionSort(pItems + start, length, target);
                length = target;
            }
            stack[depth++] = {start, length};
            start += length;
            while (depth > 1 && stack[depth - 2].length < 2 * stack[depth - 1].length) {
                MergeTop(pItems, stack, depth, buffer);
            }
        }
        while (depth > 1) MergeTop(pItems, stack, depth, buffer);
    }

    // Merges the sorted ranges pItems[lo, mid) and pItems[mid, hi) in place; buffer holds
    // at least min(mid - lo, hi - mid) elements. Equal elements keep their order.
    void Merge(T* pItems, size_t lo, size_t mid, size_t hi, T* buffer) const {
        if (lo == mid || mid == hi || !less(pItems[mid], pItems[mid - 1])) return;
        if (less(pItems[hi - 1], pItems[lo])) {  // all of the right before all of the left
            std::rotate(pItems + lo, pItems + mid, pItems + hi);
            return;
        }
        // Left elements not above the first right one, and right elements not
        // below the last left one, are already in place.
        lo = static_cast<size_t>(std::upper_bound(pItems + lo, pItems + mid, pItems[mid], less) - pItems);
        hi = static_cast<size_t>(std::lower_bound(pItems + mid, pItems + hi, pItems[mid - 1], less) - pItems);
        if (mid - lo <= hi - mid)
            MergeForward(pItems + lo, pItems + mid, pItems + hi, buffer);
        else
            MergeBackward(pItems + lo, pItems + mid, pItems + hi, buffer);
    }

private:
    static constexpr size_t kMinRun = 24;

    struct Run {
        size_t start;
        size_t length;
    };

    void MergeTop(T* pItems, Run* pStack, size_t& depth, T* buffer) const {
        Run& left = pStack[depth - 2];
        const Run& right = pStack[depth - 1];
        Merge(pItems, left.start, right.start, right.start + right.length, buffer);
        left.length += right.length;
        --depth;
    }

    // Length of the run at the start of pItems[0, n): non-descending, or strictly
    // descending (turned around; strict, so equal elements keep their order).
    size_t RunLength(T* pItems, size_t n) const {
        if (n < 2) return n;
        size_t i = 2;
        if (less(pItems[1], pItems[0])) {
            while (i < n && less(pItems[i], pItems[i - 1])) ++i;
            std::reverse(pItems, pItems + i);
        } else {
            while (i < n && !less(pItems[i], pItems[i - 1])) ++i;
        }
        return i;
    }

    // pItems[0, sorted) is in order; inserts the elements up to pItems[n) behind their equals.
    void InsertionSort(T* pItems, size_t sorted, size_t n) const {
        for (size_t i = std::max<size_t>(sorted, 1); i < n; ++i) {
            T value = std::move(pItems[i]);
            T* pAt = std::upper_bound(pItems, pItems + i, value, less);
            std::move_backward(pAt, pItems + i, pItems + i + 1);
            *pAt = std::move(value);
        }
    }

    // The left run is the shorter: it moves to the buffer, merged from the front.
    void MergeForward(T* pLeft, T* pMid, T* pEnd, T* buffer) const {
        T* pBufferEnd = std::move(pLeft, pMid, buffer);
        T* pB = buffer;
        T* pR = pMid;
        T* pOut = pLeft;
        while (pB < pBufferEnd && pR < pEnd) *pOut++ = less(*pR, *pB) ? std::move(*pR++) : std::move(*pB++);
        std::move(pB, pBufferEnd, pOut);
    }

    // The right run is the shorter: it moves to the buffer, merged from the back.
    void MergeBackward(T* pLeft, T* pMid, T* pEnd, T* buffer) const {
        T* pBufferEnd = std::move(pMid, pEnd, buffer);
        T* pB = pBufferEnd;
        T* pL = pMid;
        T* pOut = pEnd;
        while (pB > buffer && pL > pLeft) *--pOut = less(*(pB - 1), *(pL - 1)) ? std::move(*--pL) : std::move(*--pB);
        std::move_backward(buffer, pB, pOut);
    }

    Less less;
};
