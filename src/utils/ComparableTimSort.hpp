#pragma once

// The natural-order twin of TimSort: the same algorithm, constants, state and messages, with
// elements compared by compareNatural (an object's compareTo, through pointers too; other values
// by their < ordering).

#include "utils/ObjectTraits.hpp"
#include "utils/TimSort.hpp"

#include <cstdint>
#include <span>

namespace zid
{

// Sorts ranges into their natural order. Owns and reuses its scratch array and run stacks like
// TimSort; one sort at a time.
template <typename T> class ComparableTimSort : public detail::TimSortCore<T>
{
public:
    ComparableTimSort() = default;

    // Sorts items[lo, hi) in place, stably, into natural order; elements outside the range are not
    // touched. Throws as TimSort::doSort does (range errors first, the contract error, the
    // re-entrant use error); an error raised by compareTo passes through unchanged.
    void doSort(std::span<T> items, int32_t lo, int32_t hi)
    {
        NaturalOrder order;
        this->sortRange(items, order, lo, hi);
    }
};

} // namespace zid
