#pragma once

// A growable list of 32-bit ints stored unboxed: the shared number-list core (storage, growth,
// insertion, index tests, equality, hash and text form; see detail/PrimitiveArray.hpp) plus the
// int list's own operations. Copyable.
//
// Threads: no lock; a list belongs to one thread at a time (or to the lock of its owner).

#include "utils/detail/PrimitiveArray.hpp"

#include <cstdint>

namespace zid
{

class IntArray : public detail::PrimitiveArray<int32_t>
{
public:
    // Ordered, capacity 16.
    IntArray();
    // Ordered. Throws ArgumentError "capacity must be >= 0: " when negative.
    explicit IntArray(int32_t initialCapacity);
    IntArray(bool isOrdered, int32_t initialCapacity);
    // The ordered flag and values of `other`; capacity exactly other.size.
    IntArray(const IntArray& other) = default;
    // Takes the storage; `other` is left empty with capacity 0.
    IntArray(IntArray&& other) noexcept = default;
    IntArray& operator=(const IntArray& other) = default;
    IntArray& operator=(IntArray&& other) noexcept = default;
    ~IntArray() = default;

    using PrimitiveArray::add;
    // Appends a then b; grows first when fewer than two slots are free.
    void add(int32_t a, int32_t b)
    {
        if (size + 1 >= capacity())
        {
            grow();
        }
        items[size] = a;
        items[size + 1] = b;
        size += 2;
    }

    // The last value. Throws StateError "Array is empty." when empty.
    int32_t peek() const;
    // Removes and returns the value at `index` (ordered: the values above move down; unordered:
    // the last value moves into the slot). Same test as get.
    int32_t removeIndex(int32_t index);
};

} // namespace zid
