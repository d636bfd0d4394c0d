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

    // Sorts a[0, n) stably; buffer holds BufferSize(n) elements. The input's
    // natural runs, short ones lengthened by insertion, are merged so that merged
    // runs stay within twice each other.
    void Sort(T* a, size_t n, T* buffer) const {
        Run stack[128];
        size_t depth = 0;
        for (size_t start = 0; start < n;) {
            size_t length = RunLength(a + start, n - start);
            if (length < kMinRun) {
                size_t target = std::min(kMinRun, n - start);
                InsertionSort(a + start, length, target);
                length = target;
            }
            stack[depth++] = {start, length};
            start += length;
            while (depth > 1 && stack[depth - 2].length < 2 * stack[depth - 1].length) {
                MergeTop(a, stack, depth, buffer);
            }
        }
        while (depth > 1) MergeTop(a, stack, depth, buffer);
    }

    // Merges the sorted ranges a[lo, mid) and a[mid, hi) in place; buffer holds
    // at least min(mid - lo, hi - mid) elements. Equal elements keep their order.
    void Merge(T* a, size_t lo, size_t mid, size_t hi, T* buffer) const {
        if (lo == mid || mid == hi || !less(a[mid], a[mid - 1])) return;
        if (less(a[hi - 1], a[lo])) {  // all of the right before all of the left
            std::rotate(a + lo, a + mid, a + hi);
            return;
        }
        // Left elements not above the first right one, and right elements not
        // below the last left one, are already in place.
        lo = static_cast<size_t>(std::upper_bound(a + lo, a + mid, a[mid], less) - a);
        hi = static_cast<size_t>(std::lower_bound(a + mid, a + hi, a[mid - 1], less) - a);
        if (mid - lo <= hi - mid)
            MergeForward(a + lo, a + mid, a + hi, buffer);
        else
            MergeBackward(a + lo, a + mid, a + hi, buffer);
    }

private:
    static constexpr size_t kMinRun = 24;

    struct Run {
        size_t start;
        size_t length;
    };

    void MergeTop(T* a, Run* stack, size_t& depth, T* buffer) const {
        Run& left = stack[depth - 2];
        const Run& right = stack[depth - 1];
        Merge(a, left.start, right.start, right.start + right.length, buffer);
        left.length += right.length;
        --depth;
    }

    // Length of the run at the start of a[0, n): non-descending, or strictly
    // descending (turned around; strict, so equal elements keep their order).
    size_t RunLength(T* a, size_t n) const {
        if (n < 2) return n;
        size_t i = 2;
        if (less(a[1], a[0])) {
            while (i < n && less(a[i], a[i - 1])) ++i;
            std::reverse(a, a + i);
        } else {
            while (i < n && !less(a[i], a[i - 1])) ++i;
        }
        return i;
    }

    // a[0, sorted) is in order; inserts the elements up to a[n) behind their equals.
    void InsertionSort(T* a, size_t sorted, size_t n) const {
        for (size_t i = std::max<size_t>(sorted, 1); i < n; ++i) {
            T value = std::move(a[i]);
            T* at = std::upper_bound(a, a + i, value, less);
            std::move_backward(at, a + i, a + i + 1);
            *at = std::move(value);
        }
    }

    // The left run is the shorter: it moves to the buffer, merged from the front.
    void MergeForward(T* left, T* mid, T* end, T* buffer) const {
        T* bufferEnd = std::move(left, mid, buffer);
        T* b = buffer;
        T* r = mid;
        T* out = left;
        while (b < bufferEnd && r < end) *out++ = less(*r, *b) ? std::move(*r++) : std::move(*b++);
        std::move(b, bufferEnd, out);
    }

    // The right run is the shorter: it moves to the buffer, merged from the back.
    void MergeBackward(T* left, T* mid, T* end, T* buffer) const {
        T* bufferEnd = std::move(mid, end, buffer);
        T* b = bufferEnd;
        T* l = mid;
        T* out = end;
        while (b > buffer && l > left) *--out = less(*(b - 1), *(l - 1)) ? std::move(*--l) : std::move(*--b);
        std::move_backward(buffer, b, out);
    }

    Less less;
};
