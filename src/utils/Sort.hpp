#pragma once

// Stable in-place sorting of array ranges, by a comparator or in natural order.
//
// A Sort keeps one sorter per element type and kind: a TimSort<T> for comparator sorts and a
// ComparableTimSort<T> for natural-order sorts, each created by the first sort of its kind and
// reused afterwards, so the scratch array, run stacks and galloping threshold persist. Finding the
// sorter is a scan over the few element types this Sort has sorted. Comparators are template
// parameters of the calls and inline; nothing stores them.
//
// Sort::instance() is the shared Sort that Array and its relatives sort through; Sort() makes an
// independent one that shares nothing with any other.
//
// Threads: no lock. A Sort runs one sort at a time and belongs to one thread (the shared one to
// the main thread); separate Sort objects may sort at the same time on different threads. A sort
// started on a Sort from inside a comparison of a sort running on it raises StateError
// "Sort cannot be used from inside its own comparison." and leaves the running sort intact.

#include "utils/ComparableTimSort.hpp"
#include "utils/Errors.hpp"
#include "utils/TimSort.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace zid
{

template <typename T> class Array;

class Sort
{
public:
    // The shared Sort, created on the first call and kept for the life of the program.
    static Sort& instance()
    {
        static Sort shared;
        return shared;
    }

    // An independent Sort with no sorters yet.
    Sort() = default;
    Sort(const Sort&) = delete;
    Sort& operator=(const Sort&) = delete;
    ~Sort() = default;

    // Sorts items[from, to) in natural order. Throws ArgumentError
    // "fromIndex(from) > toIndex(to)", IndexError "Array index out of range: " +
    // from / to (to above items.size()), before any element is touched; the sorter's contract error;
    // StateError when used from inside one of its own comparisons.
    template <typename T> void sort(std::span<T> items, int32_t from, int32_t to)
    {
        Busy busy(*this);
        sorter<ComparableTimSort<T>>().doSort(items, from, to);
    }

    // As above for a bare pointer, which carries no length: the caller vouches that items holds at
    // least `to` entries, so only the upper bound is taken on trust (a null items counts as empty).
    template <typename T> void sort(T* items, int32_t from, int32_t to) { sort(view(items, to), from, to); }

    // Sorts items[from, to) by the comparator, with the same errors as the natural-order sort and
    // ArgumentError for a null function pointer.
    template <typename T, typename Cmp>
        requires ComparatorFor<Cmp, T>
    void sort(std::span<T> items, Cmp&& comparator, int32_t from, int32_t to)
    {
        Busy busy(*this);
        sorter<TimSort<T>>().doSort(items, comparator, from, to);
    }

    // As above for a bare pointer; the upper bound is taken on trust as for the natural-order sort.
    template <typename T, typename Cmp>
        requires ComparatorFor<Cmp, T>
    void sort(T* items, Cmp&& comparator, int32_t from, int32_t to)
    {
        sort(view(items, to), comparator, from, to);
    }

    // Sorts an Array's items[0, size) by the comparator.
    template <typename T, typename Cmp>
        requires ComparatorFor<Cmp, T>
    void sort(Array<T>& array, Cmp&& comparator)
    {
        sort(view(array.items, array.size), comparator, 0, array.size);
    }

    // This Sort's comparator sorter for T, or null before its first comparator sort of T.
    // For inspection and tests.
    template <typename T> const TimSort<T>* timSort() const noexcept { return find<TimSort<T>>(); }

    // This Sort's natural-order sorter for T, or null before its first natural-order sort of T.
    // For inspection and tests.
    template <typename T> const ComparableTimSort<T>* comparableTimSort() const noexcept
    {
        return find<ComparableTimSort<T>>();
    }

private:
    struct SorterSlot
    {
        virtual ~SorterSlot() = default;
    };
    template <typename S> struct Slot final : SorterSlot
    {
        S sorter;
    };
    struct Entry
    {
        const void* key;
        std::unique_ptr<SorterSlot> slot;
    };

    // One distinct address per sorter type identifies its slot.
    template <typename S> static constexpr char sorterKey = 0;

    // Marks the Sort busy for one sort, refusing a second one started while the first runs.
    struct Busy
    {
        explicit Busy(Sort& owner) : s(owner)
        {
            if (s.sorting)
            {
                throw StateError(detail::REENTRANT_SORT);
            }
            s.sorting = true;
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
        ~Busy() { s.sorting = false; }
        Sort& s;
    };

    template <typename T> static std::span<T> view(T* items, int32_t to) noexcept
    {
        return {items, items == nullptr || to < 0 ? size_t{0} : static_cast<size_t>(to)};
    }

    // The slot of sorter type S, or null; the slots themselves are not const in a const Sort.
    template <typename S> Slot<S>* slotOf() const noexcept
    {
        for (const Entry& entry : sorters)
        {
            if (entry.key == &sorterKey<S>)
            {
                return static_cast<Slot<S>*>(entry.slot.get());
            }
        }
        return nullptr;
    }

    template <typename S> const S* find() const noexcept
    {
        const Slot<S>* slot = slotOf<S>();
        return slot == nullptr ? nullptr : &slot->sorter;
    }

    template <typename S> S& sorter()
    {
        if (Slot<S>* existing = slotOf<S>())
        {
            return existing->sorter;
        }
        auto slot = std::make_unique<Slot<S>>();
        S& created = slot->sorter;
        sorters.push_back(Entry{&sorterKey<S>, std::move(slot)});
        return created;
    }

    std::vector<Entry> sorters;
    bool sorting = false;
};

} // namespace zid
