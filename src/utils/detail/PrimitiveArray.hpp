#pragma once

// The storage and the common operations of the unboxed number lists (IntArray, FloatArray).
//
// Follows Array: public `items`, `size` and `ordered`, the same growth rule (max(8,
// floor(size * 1.75)), or what addAll needs), the same ordered and unordered insertion, the same
// index tests and messages. Unlike Array, slots at and beyond `size` are not reset: removals, pop
// and clear only change the size and move values, leaving stale values that readers never look
// at. No iterators: loop from 0 to size - 1 over `items`.
//
// Errors come before any change. first and pop on an empty list raise StateError
// "Array is empty." rather than reading outside the used slots.
//
// Defined for int32_t and float only (explicit instantiations in PrimitiveArray.cpp).
//
// Threads: no lock; a list belongs to one thread at a time (or to the lock of its owner).

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zid::detail
{

template <typename T> class PrimitiveArray
{
public:
    // The storage; its length is capacity(). Null while the capacity is 0.
    T* items = nullptr;
    int32_t size = 0;
    bool ordered = true;

    int32_t capacity() const noexcept { return capacity_; }

    // Appends; grows when full.
    void add(T value)
    {
        if (size == capacity_)
        {
            grow();
        }
        items[size++] = value;
    }
    // Appends all values of `other` (which may be this list).
    void addAll(const PrimitiveArray& other);
    // Appends array[offset .. offset+length-1], growing at most once. Throws
    // IndexError when the range lies outside `array`.
    void addAll(std::span<const T> array, int32_t offset, int32_t length);

    // Throws IndexError "index can't be >= size: " (and for a negative index).
    T get(int32_t index) const;
    void set(int32_t index, T value);
    // Throws IndexError "index can't be > size: " (and for a negative index).
    void insert(int32_t index, T value);
    // Throws ArgumentError "additionalCapacity must be >= 0: ". Returns the storage.
    T* ensureCapacity(int32_t additionalCapacity);
    // Replaces the storage by one of newCapacity slots holding the same values; returns it.
    // Throws ArgumentError "newCapacity can't be < size: " when they would not fit.
    T* resize(int32_t newCapacity);

    // The first value. Throws StateError "Array is empty." when empty.
    T first() const;
    // size -= 1 and returns the value there; the slot keeps it. Throws StateError
    // "Array is empty." when empty.
    T pop();
    // size = 0; the storage keeps its values.
    void clear() noexcept { size = 0; }

    bool isEmpty() const noexcept { return size == 0; }
    bool notEmpty() const noexcept { return size > 0; }

    // True for this same list; false when either is unordered or the sizes differ; otherwise
    // whether the values are pairwise equal as numbers (for floats 0.0 equals -0.0 and NaN
    // equals nothing).
    bool equals(const PrimitiveArray& other) const noexcept;
    // Unordered: the identity hash; ordered: h = 1, h = h * 31 + value for each value, wrapping;
    // a float counts by its bits, with 0.0 and -0.0 giving the same bits.
    int32_t hashCode() const noexcept;
    // "[1, -2]" or "[1.0, -2.5]"; "[]" when empty.
    std::u16string toString() const;

protected:
    // Throws ArgumentError "capacity must be >= 0: " when negative.
    PrimitiveArray(bool isOrdered, int32_t initialCapacity);
    // The ordered flag and values of `other`; capacity exactly other.size.
    PrimitiveArray(const PrimitiveArray& other);
    // Takes the storage; `other` is left empty with capacity 0.
    PrimitiveArray(PrimitiveArray&& other) noexcept;
    PrimitiveArray& operator=(const PrimitiveArray& other);
    PrimitiveArray& operator=(PrimitiveArray&& other) noexcept;
    ~PrimitiveArray();

    void grow();
    // Grows once so that `count` more values fit (no change when they already do).
    void growFor(int32_t count);
    void checkIndex(int32_t index) const;

private:
    std::unique_ptr<T[]> storage_;
    int32_t capacity_ = 0;
};

extern template class PrimitiveArray<int32_t>;
extern template class PrimitiveArray<float>;

} // namespace zid::detail
