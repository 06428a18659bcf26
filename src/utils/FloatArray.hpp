#pragma once

// A growable list of 32-bit floats stored unboxed: the shared number-list core (storage, growth,
// insertion, index tests, equality, hash and text form; see detail/PrimitiveArray.hpp) plus the
// float list's own operations. Values compare numerically (0.0 equals -0.0, NaN equals nothing),
// so the hash treats 0.0 and -0.0 alike. truncate below 0 raises ArgumentError rather
// than reaching outside the used slots. Movable, not copyable.
//
// Threads: no lock; a list belongs to one thread at a time.

#include "utils/detail/PrimitiveArray.hpp"

#include <cstdint>

namespace zid
{

class FloatArray : public detail::PrimitiveArray<float>
{
public:
    // Ordered, capacity 16.
    FloatArray();
    // Ordered. Throws ArgumentError "capacity must be >= 0: " when negative.
    explicit FloatArray(int32_t initialCapacity);
    FloatArray(bool isOrdered, int32_t initialCapacity);
    FloatArray(const FloatArray&) = delete;
    FloatArray& operator=(const FloatArray&) = delete;
    // Takes the storage; `other` is left empty with capacity 0.
    FloatArray(FloatArray&& other) noexcept = default;
    FloatArray& operator=(FloatArray&& other) noexcept = default;
    ~FloatArray() = default;

    using PrimitiveArray::addAll;
    // Appends other's values offset .. offset+length-1 (other may be this list). Throws
    // ArgumentError "offset + length must be <= size: " when the range passes
    // other.size, and for a negative offset or length.
    void addAll(const FloatArray& other, int32_t offset, int32_t length);

    // Removes values start .. end, both included, moving values as Array does; the vacated slots
    // keep their values. Throws IndexError "end can't be >= size: ", then
    // "start can't be > end: " (and for a negative start).
    void removeRange(int32_t start, int32_t end);
    // size = newSize when that is smaller; the values above stay in the storage. Throws
    // ArgumentError "newSize must be >= 0: " when negative.
    void truncate(int32_t newSize);
};

} // namespace zid
