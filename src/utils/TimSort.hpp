#pragma once

// A stable, adaptive merge sort (TimSort) of a range of an array, ordered by a comparator.
//
// The algorithm lives once, in detail::TimSortCore, parameterised on the comparison; TimSort
// (comparator) and ComparableTimSort (natural order) are thin faces over it and share every
// constant, field, rule and message.
//
// Outline: the range is cut into natural runs (ascending, or strictly descending and then
// reversed); runs shorter than a minimum run length are extended by binary insertion; pending runs
// sit on a stack whose lengths keep runLen[i-2] > runLen[i-1] + runLen[i] and
// runLen[i-1] > runLen[i], and neighbouring runs are merged with galloping. Ranges of fewer than
// MIN_MERGE elements are sorted by binary insertion alone.
//
// Ownership: a sorter owns its scratch array and run stacks and keeps them (with minGallop) from
// one sort to the next. It holds the array being sorted only while a merging sort runs; when a sort
// returns, normally or by an error, the array is released and the used scratch entries are reset
// to nullValue<T>(), so the sorter refers to no element. The comparator is not stored: it is a
// template parameter of the call, so it inlines and nothing keeps it between sorts.
//
// Threads: no lock; one sort at a time per sorter. Starting a sort on a sorter from inside a
// comparison of a sort running on it raises StateError and leaves the running sort
// intact.
//
// Errors: a bad range raises before any element is touched; an error raised by a comparison passes
// to the caller unchanged; a comparator found breaking its contract raises ArgumentError
// "Comparison method violates its general contract!". After an error the order of the range is
// unspecified, but the range still holds exactly the elements it held before: a merge that is
// interrupted puts the scratch elements it still holds back into the range.

#include "utils/Errors.hpp"
#include "utils/ObjectTraits.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

namespace zid
{

// A comparison of two T returning a signed integer: negative, zero or positive as the first is
// below, equal to or above the second. A predicate returning bool is refused: it would read as
// "never below" and leave the range unsorted without a word.
template <typename Cmp, typename T>
concept ComparatorFor =
    std::invocable<Cmp&, const T&, const T&> &&
    std::signed_integral<std::remove_cvref_t<std::invoke_result_t<Cmp&, const T&, const T&>>>;

namespace detail
{

inline constexpr const char* CONTRACT_VIOLATION = "Comparison method violates its general contract!";
inline constexpr const char* REENTRANT_SORT = "Sort cannot be used from inside its own comparison.";

// The argument and index errors of a bad range, in the order the range test raises them.
[[noreturn]] inline void throwBadRange(int32_t lo, int32_t hi)
{
    if (lo > hi)
    {
        throw ArgumentError("fromIndex(" + std::to_string(lo) + ") > toIndex(" + std::to_string(hi) + ")");
    }
    throw IndexError("Array index out of range: " + std::to_string(lo < 0 ? lo : hi));
}

// The length of an array as the sorter's int32 indexes see it.
inline int32_t clampLength(size_t size) noexcept
{
    return size > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(size);
}

// The state and algorithm both sorters share. Not used on its own.
template <typename T> class TimSortCore
{
public:
    // Ranges shorter than this are sorted by binary insertion alone.
    static constexpr int32_t MIN_MERGE = 32;
    // The initial galloping threshold, and the block length that keeps a merge galloping.
    static constexpr int32_t MIN_GALLOP = 7;
    static constexpr int32_t INITIAL_TMP_STORAGE_LENGTH = 256;
    // With the collapse rule, no range of up to INT32_MAX elements has more pending runs.
    static constexpr int32_t RUN_STACK_LENGTH = 40;

    TimSortCore() : tmp(std::make_unique<T[]>(INITIAL_TMP_STORAGE_LENGTH)) {}
    TimSortCore(const TimSortCore&) = delete;
    TimSortCore& operator=(const TimSortCore&) = delete;

    // For n >= MIN_MERGE: a run length in [MIN_MERGE / 2, MIN_MERGE] such that n / minRun is a
    // power of two or slightly below one, which keeps the final merges balanced.
    static constexpr int32_t minRunLength(int32_t n) noexcept
    {
        int32_t r = 0;
        while (n >= MIN_MERGE)
        {
            r |= n & 1;
            n >>= 1;
        }
        return n + r;
    }

    // Read-only views of the sorter's state, for inspection and tests; none is needed to sort.

    // The current galloping threshold, carried from one merging sort to the next.
    int32_t getMinGallop() const noexcept { return minGallop; }
    // The scratch array; its entries are all nullValue<T>() between sorts.
    std::span<const T> getTmp() const noexcept { return {tmp.get(), static_cast<size_t>(tmpLength)}; }
    // The most scratch entries the last merging sort used.
    int32_t getTmpCount() const noexcept { return tmpCount; }
    // The pending runs of the sort in progress, or of the last one.
    int32_t getStackSize() const noexcept { return stackSize; }
    // The array of the merging sort in progress; null between sorts.
    const T* getArray() const noexcept { return a; }

protected:
    ~TimSortCore() = default;

    // Sorts array[lo, hi) stably by c (c(x, y) < 0 means x goes before y).
    // Throws StateError when called from inside a comparison of this sorter's running
    // sort; ArgumentError when lo > hi or the comparator is caught breaking its
    // contract; IndexError when lo < 0 or hi > array.size().
    template <typename Cmp> void sortRange(std::span<T> array, Cmp& c, int32_t lo, int32_t hi)
    {
        if (running)
        {
            throw StateError(REENTRANT_SORT);
        }
        stackSize = 0;
        const int32_t length = clampLength(array.size());
        if (lo > hi || lo < 0 || hi > length)
        {
            throwBadRange(lo, hi);
        }
        int32_t n = hi - lo;
        if (n < 2)
        {
            return;
        }
        T* items = array.data();
        SortGuard guard(*this);
        if (n < MIN_MERGE)
        {
            const int32_t initRunLen = countRunAndMakeAscending(items, c, lo, hi);
            binarySort(items, c, lo, hi, lo + initRunLen);
            return;
        }

        a = items;
        aLength = length;
        tmpCount = 0;
        guard.merging = true;
        const int32_t minRun = minRunLength(n);
        do
        {
            int32_t runLength = countRunAndMakeAscending(items, c, lo, hi);
            if (runLength < minRun)
            {
                const int32_t force = n <= minRun ? n : minRun;
                binarySort(items, c, lo, lo + force, lo + runLength);
                runLength = force;
            }
            pushRun(lo, runLength);
            mergeCollapse(c);
            lo += runLength;
            n -= runLength;
        } while (n != 0);
        mergeForceCollapse(c);
    }

private:
    // Marks the sorter busy for one sort; on the way out, normal or by an error, releases the array
    // and resets the scratch entries the sort used.
    struct SortGuard
    {
        explicit SortGuard(TimSortCore& sorter) noexcept : s(sorter) { s.running = true; }
        SortGuard(const SortGuard&) = delete;
        SortGuard& operator=(const SortGuard&) = delete;
        ~SortGuard()
        {
            if (merging)
            {
                s.a = nullptr;
                s.aLength = 0;
                std::fill_n(s.tmp.get(), s.tmpCount, nullValue<T>());
            }
            s.running = false;
        }
        TimSortCore& s;
        bool merging = false;
    };

    template <typename Cmp> static bool less(Cmp& c, const T& x, const T& y) { return c(x, y) < 0; }

    // The distance 2 * ofs + 1 of the next gallop probe, or limit once it would pass INT32_MAX.
    static int32_t nextOffset(int32_t ofs, int32_t limit) noexcept
    {
        return ofs >= (INT32_MAX >> 1) ? limit : ofs * 2 + 1;
    }

    // (x + y) / 2 without overflow, for non-negative x and y.
    static int32_t midpoint(int32_t x, int32_t y) noexcept
    {
        return static_cast<int32_t>((static_cast<uint32_t>(x) + static_cast<uint32_t>(y)) >> 1);
    }

    // The length of the run starting at lo; a strictly descending run is reversed in place, so
    // equal elements never change order.
    template <typename Cmp> static int32_t countRunAndMakeAscending(T* run, Cmp& c, int32_t lo, int32_t hi)
    {
        int32_t runHi = lo + 1;
        if (runHi == hi)
        {
            return 1;
        }
        if (less(c, run[runHi++], run[lo]))
        {
            while (runHi < hi && less(c, run[runHi], run[runHi - 1]))
            {
                runHi++;
            }
            std::reverse(run + lo, run + runHi);
        }
        else
        {
            while (runHi < hi && !less(c, run[runHi], run[runHi - 1]))
            {
                runHi++;
            }
        }
        return runHi - lo;
    }

    // Sorts run[lo, hi) given that run[lo, start) is sorted, by binary insertion: each element
    // goes after every element equal to it. The pivot stays in its slot until its place is found,
    // so a comparison that raises loses nothing.
    template <typename Cmp> static void binarySort(T* run, Cmp& c, int32_t lo, int32_t hi, int32_t start)
    {
        if (start == lo)
        {
            start++;
        }
        for (; start < hi; start++)
        {
            const T& pivot = run[start];
            int32_t left = lo;
            int32_t right = start;
            // Halving without a branch on the comparison, which random input mispredicts half the
            // time: below is all ones when pivot < run[mid], else zero.
            while (left < right)
            {
                const int32_t mid = midpoint(left, right);
                const int32_t below = -(less(c, pivot, run[mid]) ? 1 : 0);
                right = (mid & below) | (right & ~below);
                left = ((mid + 1) & ~below) | (left & below);
            }
            if (left == start)
            {
                continue;
            }
            T moving = std::move(run[start]);
            switch (start - left)
            {
            case 2:
                run[left + 2] = std::move(run[left + 1]);
                [[fallthrough]];
            case 1:
                run[left + 1] = std::move(run[left]);
                break;
            default:
                std::move_backward(run + left, run + start, run + start + 1);
            }
            run[left] = std::move(moving);
        }
    }

    void pushRun(int32_t runBase_, int32_t runLen_) noexcept
    {
        assert(stackSize < RUN_STACK_LENGTH);
        runBase[static_cast<size_t>(stackSize)] = runBase_;
        runLen[static_cast<size_t>(stackSize)] = runLen_;
        stackSize++;
    }

    int32_t lenAt(int32_t i) const noexcept { return runLen[static_cast<size_t>(i)]; }

    // Merges neighbouring runs until the two length invariants hold over the whole stack.
    template <typename Cmp> void mergeCollapse(Cmp& c)
    {
        while (stackSize > 1)
        {
            int32_t n = stackSize - 2;
            if ((n >= 1 && lenAt(n - 1) <= lenAt(n) + lenAt(n + 1)) ||
                (n >= 2 && lenAt(n - 2) <= lenAt(n) + lenAt(n - 1)))
            {
                if (lenAt(n - 1) < lenAt(n + 1))
                {
                    n--;
                }
            }
            else if (lenAt(n) > lenAt(n + 1))
            {
                break;
            }
            mergeAt(c, n);
        }
    }

    // Merges all pending runs into one.
    template <typename Cmp> void mergeForceCollapse(Cmp& c)
    {
        while (stackSize > 1)
        {
            int32_t n = stackSize - 2;
            if (n > 0 && lenAt(n - 1) < lenAt(n + 1))
            {
                n--;
            }
            mergeAt(c, n);
        }
    }

    // Merges pending runs i and i + 1; i is the second or third run from the top.
    template <typename Cmp> void mergeAt(Cmp& c, int32_t i)
    {
        const auto si = static_cast<size_t>(i);
        int32_t base1 = runBase[si];
        int32_t len1 = runLen[si];
        const int32_t base2 = runBase[si + 1];
        int32_t len2 = runLen[si + 1];

        runLen[si] = len1 + len2;
        if (i == stackSize - 3)
        {
            runBase[si + 1] = runBase[si + 2];
            runLen[si + 1] = runLen[si + 2];
        }
        stackSize--;

        // Elements of run 1 below run 2's first element are already in place.
        const int32_t k = gallopRight(c, a[base2], a, base1, len1, 0);
        base1 += k;
        len1 -= k;
        if (len1 == 0)
        {
            return;
        }
        // Elements of run 2 above run 1's last element are already in place.
        len2 = gallopLeft(c, a[base1 + len1 - 1], a, base2, len2, len2 - 1);
        if (len2 == 0)
        {
            return;
        }
        if (len1 <= len2)
        {
            mergeLo(c, base1, len1, base2, len2);
        }
        else
        {
            mergeHi(c, base1, len1, base2, len2);
        }
    }

    // The leftmost k in [0, len] with run[base + k - 1] < key <= run[base + k], searched by
    // galloping from run[base + hint] and then by binary search.
    template <typename Cmp>
    static int32_t gallopLeft(Cmp& c, const T& key, const T* run, int32_t base, int32_t len, int32_t hint)
    {
        int32_t lastOfs = 0;
        int32_t ofs = 1;
        if (c(key, run[base + hint]) > 0)
        {
            // key > run[base + hint]: gallop right until run[base + hint + lastOfs] < key <=
            // run[base + hint + ofs].
            const int32_t maxOfs = len - hint;
            while (ofs < maxOfs && c(key, run[base + hint + ofs]) > 0)
            {
                lastOfs = ofs;
                ofs = nextOffset(ofs, maxOfs);
            }
            ofs = std::min(ofs, maxOfs);
            lastOfs += hint;
            ofs += hint;
        }
        else
        {
            // key <= run[base + hint]: gallop left until run[base + hint - ofs] < key <=
            // run[base + hint - lastOfs].
            const int32_t maxOfs = hint + 1;
            while (ofs < maxOfs && c(key, run[base + hint - ofs]) <= 0)
            {
                lastOfs = ofs;
                ofs = nextOffset(ofs, maxOfs);
            }
            ofs = std::min(ofs, maxOfs);
            const int32_t below = lastOfs;
            lastOfs = hint - ofs;
            ofs = hint - below;
        }
        // run[base + lastOfs] < key <= run[base + ofs]: binary search in between.
        lastOfs++;
        while (lastOfs < ofs)
        {
            const int32_t m = lastOfs + ((ofs - lastOfs) >> 1);
            if (c(key, run[base + m]) > 0)
            {
                lastOfs = m + 1;
            }
            else
            {
                ofs = m;
            }
        }
        return ofs;
    }

    // The rightmost k in [0, len] with run[base + k - 1] <= key < run[base + k], searched like
    // gallopLeft.
    template <typename Cmp>
    static int32_t gallopRight(Cmp& c, const T& key, const T* run, int32_t base, int32_t len, int32_t hint)
    {
        int32_t lastOfs = 0;
        int32_t ofs = 1;
        if (less(c, key, run[base + hint]))
        {
            // Gallop left until run[base + hint - ofs] <= key < run[base + hint - lastOfs].
            const int32_t maxOfs = hint + 1;
            while (ofs < maxOfs && less(c, key, run[base + hint - ofs]))
            {
                lastOfs = ofs;
                ofs = nextOffset(ofs, maxOfs);
            }
            ofs = std::min(ofs, maxOfs);
            const int32_t below = lastOfs;
            lastOfs = hint - ofs;
            ofs = hint - below;
        }
        else
        {
            // Gallop right until run[base + hint + lastOfs] <= key < run[base + hint + ofs].
            const int32_t maxOfs = len - hint;
            while (ofs < maxOfs && !less(c, key, run[base + hint + ofs]))
            {
                lastOfs = ofs;
                ofs = nextOffset(ofs, maxOfs);
            }
            ofs = std::min(ofs, maxOfs);
            lastOfs += hint;
            ofs += hint;
        }
        lastOfs++;
        while (lastOfs < ofs)
        {
            const int32_t m = lastOfs + ((ofs - lastOfs) >> 1);
            if (less(c, key, run[base + m]))
            {
                ofs = m;
            }
            else
            {
                lastOfs = m + 1;
            }
        }
        return ofs;
    }

    // Merges run 1 = a[base1, base1 + len1) and run 2 = a[base2, base2 + len2), len1 <= len2, from
    // the bottom up, with run 1 copied to the scratch array.
    // Invariant: a[dest, cursor2) is the hole left by run 1 and holds exactly len1 slots, the
    // count of scratch elements tmp[cursor1, cursor1 + len1) still to be placed.
    template <typename Cmp> void mergeLo(Cmp& c, int32_t base1, int32_t len1, int32_t base2, int32_t len2)
    {
        T* const t = ensureCapacity(len1);
        std::move(a + base1, a + base1 + len1, t);
        int32_t cursor1 = 0;
        int32_t cursor2 = base2;
        int32_t dest = base1;
        try
        {
            a[dest++] = std::move(a[cursor2++]);
            if (--len2 == 0)
            {
                std::move(t + cursor1, t + cursor1 + len1, a + dest);
                return;
            }
            if (len1 == 1)
            {
                std::move(a + cursor2, a + cursor2 + len2, a + dest);
                a[dest + len2] = std::move(t[cursor1]);
                return;
            }

            int32_t gallop = minGallop;
            for (;;)
            {
                // One element at a time until one run keeps winning. Ties take the scratch (run 1)
                // element, which keeps the sort stable.
                int32_t count1 = 0;
                int32_t count2 = 0;
                bool done = false;
                // Each side tests only its own streak: the other one was just reset to 0. The
                // steps run on pointers, which keeps every count in a register; the indexes are
                // brought up to date when the steps end, by a comparison's error too.
                T* to = a + dest;
                T* from1 = t + cursor1;
                T* from2 = a + cursor2;
                try
                {
                    for (;;)
                    {
                        if (less(c, *from2, *from1))
                        {
                            *to++ = std::move(*from2++);
                            count1 = 0;
                            if (--len2 == 0)
                            {
                                done = true;
                                break;
                            }
                            if (++count2 >= gallop)
                            {
                                break;
                            }
                        }
                        else
                        {
                            *to++ = std::move(*from1++);
                            count2 = 0;
                            if (--len1 == 1)
                            {
                                done = true;
                                break;
                            }
                            if (++count1 >= gallop)
                            {
                                break;
                            }
                        }
                    }
                }
                catch (...)
                {
                    dest = static_cast<int32_t>(to - a);
                    cursor1 = static_cast<int32_t>(from1 - t);
                    throw;
                }
                dest = static_cast<int32_t>(to - a);
                cursor1 = static_cast<int32_t>(from1 - t);
                cursor2 = static_cast<int32_t>(from2 - a);
                if (done)
                {
                    break;
                }

                // Galloping, while blocks of MIN_GALLOP or more keep moving.
                do
                {
                    count1 = gallopRight(c, a[cursor2], t, cursor1, len1, 0);
                    if (count1 != 0)
                    {
                        std::move(t + cursor1, t + cursor1 + count1, a + dest);
                        dest += count1;
                        cursor1 += count1;
                        len1 -= count1;
                        if (len1 <= 1)
                        {
                            done = true;
                            break;
                        }
                    }
                    a[dest++] = std::move(a[cursor2++]);
                    if (--len2 == 0)
                    {
                        done = true;
                        break;
                    }
                    count2 = gallopLeft(c, t[cursor1], a, cursor2, len2, 0);
                    if (count2 != 0)
                    {
                        // Moves down within a: dest < cursor2, so a forward move is safe.
                        std::move(a + cursor2, a + cursor2 + count2, a + dest);
                        dest += count2;
                        cursor2 += count2;
                        len2 -= count2;
                        if (len2 == 0)
                        {
                            done = true;
                            break;
                        }
                    }
                    a[dest++] = std::move(t[cursor1++]);
                    if (--len1 == 1)
                    {
                        done = true;
                        break;
                    }
                    gallop--;
                } while (count1 >= MIN_GALLOP || count2 >= MIN_GALLOP);
                if (done)
                {
                    break;
                }
                gallop = std::max(gallop, 0) + 2;
            }
            minGallop = std::max(gallop, 1);

            if (len1 == 1)
            {
                std::move(a + cursor2, a + cursor2 + len2, a + dest);
                a[dest + len2] = std::move(t[cursor1]);
            }
            else if (len1 == 0)
            {
                throw ArgumentError(CONTRACT_VIOLATION);
            }
            else
            {
                std::move(t + cursor1, t + cursor1 + len1, a + dest);
            }
        }
        catch (...)
        {
            // Fill the hole with the scratch elements not yet placed.
            std::move(t + cursor1, t + cursor1 + len1, a + dest);
            throw;
        }
    }

    // The mirror of mergeLo for len1 > len2: run 2 goes to the scratch array and the merge writes
    // from the top down.
    // Invariant: a(cursor1, dest] is the hole left by run 2 and holds exactly len2 slots, the
    // count of scratch elements tmp[0, len2) still to be placed (cursor2 == len2 - 1).
    template <typename Cmp> void mergeHi(Cmp& c, int32_t base1, int32_t len1, int32_t base2, int32_t len2)
    {
        T* const t = ensureCapacity(len2);
        std::move(a + base2, a + base2 + len2, t);
        int32_t cursor1 = base1 + len1 - 1;
        int32_t cursor2 = len2 - 1;
        int32_t dest = base2 + len2 - 1;
        try
        {
            a[dest--] = std::move(a[cursor1--]);
            if (--len1 == 0)
            {
                std::move(t, t + len2, a + dest - (len2 - 1));
                return;
            }
            if (len2 == 1)
            {
                dest -= len1;
                cursor1 -= len1;
                std::move_backward(a + cursor1 + 1, a + cursor1 + 1 + len1, a + dest + 1 + len1);
                a[dest] = std::move(t[cursor2]);
                return;
            }

            int32_t gallop = minGallop;
            for (;;)
            {
                int32_t count1 = 0;
                int32_t count2 = 0;
                bool done = false;
                // Ties take the scratch (run 2) element for the higher place. Pointers as in
                // mergeLo; the hole's refill on an error needs only cursor1.
                T* to = a + dest;
                T* from1 = a + cursor1;
                T* from2 = t + cursor2;
                try
                {
                    for (;;)
                    {
                        if (less(c, *from2, *from1))
                        {
                            *to-- = std::move(*from1--);
                            count2 = 0;
                            if (--len1 == 0)
                            {
                                done = true;
                                break;
                            }
                            if (++count1 >= gallop)
                            {
                                break;
                            }
                        }
                        else
                        {
                            *to-- = std::move(*from2--);
                            count1 = 0;
                            if (--len2 == 1)
                            {
                                done = true;
                                break;
                            }
                            if (++count2 >= gallop)
                            {
                                break;
                            }
                        }
                    }
                }
                catch (...)
                {
                    cursor1 = static_cast<int32_t>(from1 - a);
                    throw;
                }
                dest = static_cast<int32_t>(to - a);
                cursor1 = static_cast<int32_t>(from1 - a);
                cursor2 = static_cast<int32_t>(from2 - t);
                if (done)
                {
                    break;
                }

                do
                {
                    count1 = len1 - gallopRight(c, t[cursor2], a, base1, len1, len1 - 1);
                    if (count1 != 0)
                    {
                        dest -= count1;
                        cursor1 -= count1;
                        len1 -= count1;
                        // Moves up within a: dest > cursor1, so a backward move is safe.
                        std::move_backward(a + cursor1 + 1, a + cursor1 + 1 + count1, a + dest + 1 + count1);
                        if (len1 == 0)
                        {
                            done = true;
                            break;
                        }
                    }
                    a[dest--] = std::move(t[cursor2--]);
                    if (--len2 == 1)
                    {
                        done = true;
                        break;
                    }
                    count2 = len2 - gallopLeft(c, a[cursor1], t, 0, len2, len2 - 1);
                    if (count2 != 0)
                    {
                        dest -= count2;
                        cursor2 -= count2;
                        len2 -= count2;
                        std::move(t + cursor2 + 1, t + cursor2 + 1 + count2, a + dest + 1);
                        if (len2 <= 1)
                        {
                            done = true;
                            break;
                        }
                    }
                    a[dest--] = std::move(a[cursor1--]);
                    if (--len1 == 0)
                    {
                        done = true;
                        break;
                    }
                    gallop--;
                } while (count1 >= MIN_GALLOP || count2 >= MIN_GALLOP);
                if (done)
                {
                    break;
                }
                gallop = std::max(gallop, 0) + 2;
            }
            minGallop = std::max(gallop, 1);

            if (len2 == 1)
            {
                dest -= len1;
                cursor1 -= len1;
                std::move_backward(a + cursor1 + 1, a + cursor1 + 1 + len1, a + dest + 1 + len1);
                a[dest] = std::move(t[cursor2]);
            }
            else if (len2 == 0)
            {
                throw ArgumentError(CONTRACT_VIOLATION);
            }
            else
            {
                std::move(t, t + len2, a + dest - (len2 - 1));
            }
        }
        catch (...)
        {
            // Fill the hole with the scratch elements not yet placed.
            std::move(t, t + len2, a + cursor1 + 1);
            throw;
        }
    }

    // A scratch array of at least minCapacity entries. A larger one replaces the old (whose
    // contents are dropped): the next power of two above minCapacity, capped at half the length of
    // the array being sorted, which every merge needs at most.
    T* ensureCapacity(int32_t minCapacity)
    {
        tmpCount = std::max(tmpCount, minCapacity);
        if (tmpLength < minCapacity)
        {
            auto newSize = static_cast<uint32_t>(minCapacity);
            newSize |= newSize >> 1;
            newSize |= newSize >> 2;
            newSize |= newSize >> 4;
            newSize |= newSize >> 8;
            newSize |= newSize >> 16;
            newSize++;
            int32_t size = 0;
            if (newSize > static_cast<uint32_t>(INT32_MAX))
            {
                size = minCapacity;
            }
            else
            {
                size = std::min(static_cast<int32_t>(newSize), aLength >> 1);
            }
            tmp = std::make_unique<T[]>(static_cast<size_t>(size));
            tmpLength = size;
        }
        return tmp.get();
    }

    T* a = nullptr;
    int32_t aLength = 0;
    int32_t minGallop = MIN_GALLOP;
    std::unique_ptr<T[]> tmp;
    int32_t tmpLength = INITIAL_TMP_STORAGE_LENGTH;
    int32_t tmpCount = 0;
    int32_t stackSize = 0;
    std::array<int32_t, RUN_STACK_LENGTH> runBase{};
    std::array<int32_t, RUN_STACK_LENGTH> runLen{};
    bool running = false;
};

} // namespace detail

// Sorts ranges by a comparator. One sorter keeps its scratch array, run stacks and galloping
// threshold across sorts; see detail::TimSortCore for the rules both sorters share.
template <typename T> class TimSort : public detail::TimSortCore<T>
{
public:
    TimSort() = default;

    // Sorts items[lo, hi) in place, stably, by c; elements outside the range are not touched.
    // Throws ArgumentError "fromIndex(lo) > toIndex(hi)" when lo > hi,
    // IndexError "Array index out of range: " + lo / hi when lo < 0 / hi > items.size(),
    // both before any element is touched; ArgumentError "Comparison method violates its
    // general contract!" when c is caught breaking its contract; ArgumentError when c is a
    // null function pointer; StateError when started from inside one of its own
    // comparisons.
    template <typename Cmp>
        requires ComparatorFor<Cmp, T>
    void doSort(std::span<T> items, Cmp&& c, int32_t lo, int32_t hi)
    {
        if constexpr (std::is_pointer_v<std::remove_cvref_t<Cmp>>)
        {
            if (c == nullptr)
            {
                throw ArgumentError("comparator cannot be null.");
            }
        }
        this->sortRange(items, c, lo, hi);
    }
};

} // namespace zid
