// A stable merge sort that finds the ordered runs already in its input, merges in
// place with a buffer of half the elements, and can share the work between threads.
// Input in order, or in a few long runs, costs about one pass. Nothing here
// allocates, so worker threads never touch the heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Runs task(0) .. task(count - 1), each on a thread of its own (task 0 on the
// caller's); if a thread cannot be started its task runs on the caller's.
template <class Task>
void RunParallel(size_t count, Task task) {
    std::vector<std::thread> threads;
    std::vector<size_t> inlineTasks;
    threads.reserve(count);
    for (size_t i = 1; i < count; ++i) {
        try {
            threads.emplace_back(task, i);
        } catch (const std::system_error&) {
            inlineTasks.push_back(i);
        }
    }
    task(0);
    for (size_t i : inlineTasks) task(i);
    for (std::thread& thread : threads) thread.join();
}

template <class T, class Less>
class MergeSorter {
public:
    explicit MergeSorter(Less order) : less(order) {}

    // Elements a sort of n elements needs in its buffer.
    static size_t BufferSize(size_t n) { return n / 2 + 1; }

    // Sorts a[0, n) stably; buffer holds BufferSize(n) elements. With threads > 1
    // the work is shared between that many threads.
    void Sort(T* a, size_t n, T* buffer, size_t threads = 1) {
        if (threads <= 1 || n < kParallelMinimum) {
            SortPart(a, n, buffer);
            return;
        }
        threads = std::min(threads, n / (kParallelMinimum / 2));
        std::vector<size_t> bounds;  // part i is [bounds[i], bounds[i + 1])
        for (size_t i = 0; i <= threads; ++i) bounds.push_back(n * i / threads);
        RunParallel(threads,
                    [&](size_t i) { SortPart(a + bounds[i], bounds[i + 1] - bounds[i], buffer + bounds[i] / 2); });
        while (bounds.size() > 2) bounds = MergeLevel(a, buffer, bounds, threads);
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
    static constexpr size_t kParallelMinimum = 1 << 15;

    struct Run {
        size_t start;
        size_t length;
    };

    // Sorts one part on the calling thread: natural runs, short ones lengthened
    // by insertion, merged so that merged runs stay within twice each other.
    void SortPart(T* a, size_t n, T* buffer) const {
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

    // A merge of a[lo, mid) with a[mid, hi).
    struct Task {
        size_t lo, mid, hi;
    };

    // Where merging a[lo, mid) with a[mid, hi) has written k elements: i taken
    // from the left and k - i from the right, equal elements left first.
    size_t SplitPoint(const T* a, size_t lo, size_t mid, size_t hi, size_t k) const {
        size_t nLeft = mid - lo, nRight = hi - mid;
        size_t low = k > nRight ? k - nRight : 0, high = std::min(k, nLeft);
        while (low < high) {
            size_t i = low + (high - low) / 2;
            size_t j = k - i;
            // too few from the left while left[i] sorts before right[j - 1] is passed
            if (j > 0 && i < nLeft && !less(a[mid + j - 1], a[lo + i]))
                low = i + 1;
            else
                high = i;
        }
        return low;
    }

    // Cuts a merge into pieces merges that can run at once: the left tail of each
    // cut and the right head are swapped into place.
    void CutMerge(T* a, Task task, size_t pieces, std::vector<Task>& out) const {
        size_t total = task.hi - task.lo;
        if (pieces <= 1 || total < kParallelMinimum || task.lo == task.mid || task.mid == task.hi) {
            out.push_back(task);
            return;
        }
        size_t k = total / 2;
        size_t i = SplitPoint(a, task.lo, task.mid, task.hi, k);
        size_t j = k - i;
        std::rotate(a + task.lo + i, a + task.mid, a + task.mid + j);
        CutMerge(a, {task.lo, task.lo + i, task.lo + k}, pieces / 2, out);
        CutMerge(a, {task.lo + k, task.mid + j, task.hi}, pieces - pieces / 2, out);
    }

    // Merges neighbouring parts in pairs, all threads at work; returns the new bounds.
    std::vector<size_t> MergeLevel(T* a, T* buffer, const std::vector<size_t>& bounds, size_t threads) const {
        size_t parts = bounds.size() - 1;
        size_t merges = parts / 2;
        std::vector<Task> tasks;
        std::vector<size_t> next;
        for (size_t m = 0; m < merges; ++m) {
            Task merge{bounds[2 * m], bounds[2 * m + 1], bounds[2 * m + 2]};
            CutMerge(a, merge, std::max<size_t>(1, threads / merges), tasks);
            next.push_back(merge.lo);
        }
        if (parts % 2) next.push_back(bounds[parts - 1]);
        next.push_back(bounds[parts]);
        // a task's buffer is the half of its own stretch of the array, so none overlap
        RunParallel(std::min(threads, tasks.size()), [&](size_t t) {
            for (size_t i = t; i < tasks.size(); i += threads)
                Merge(a, tasks[i].lo, tasks[i].mid, tasks[i].hi, buffer + tasks[i].lo / 2);
        });
        return next;
    }

    Less less;
};
