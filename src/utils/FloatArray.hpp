#pragma once

// A growable list of 32-bit floats stored unboxed.
//
// Follows Array: public `items`, `size` and `ordered`, the same growth rule, the same ordered and
// unordered insertion and removal, the same index tests and messages. Slots at and beyond `size`
// are not reset: removals, pop, truncate and clear only change the size and move values. No
// iterators: loop from 0 to size - 1 over `items`.
//
// Values compare numerically (0.0 equals -0.0, NaN equals nothing), so the hash treats 0.0 and
// -0.0 alike. Errors come before any change; pop on an empty list raises IllegalStateException
// "Array is empty." and truncate below 0 IllegalArgumentException, rather than reaching outside the
// used slots. Movable, not copyable.
//
// Threads: no lock; a list belongs to one thread at a time.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zid
{

class FloatArray
{
public:
    // The storage; its length is capacity(). Null while the capacity is 0.
    float* items = nullptr;
    int32_t size = 0;
    bool ordered = true;

    // Ordered, capacity 16.
    FloatArray();
    // Ordered. Throws IllegalArgumentException "capacity must be >= 0: " when negative.
    explicit FloatArray(int32_t initialCapacity);
    FloatArray(bool isOrdered, int32_t initialCapacity);
    FloatArray(const FloatArray&) = delete;
    FloatArray& operator=(const FloatArray&) = delete;
    // Takes the storage; `other` is left empty with capacity 0.
    FloatArray(FloatArray&& other) noexcept;
    FloatArray& operator=(FloatArray&& other) noexcept;
    ~FloatArray();

    int32_t capacity() const noexcept { return capacity_; }

    // Appends; grows when full.
    void add(float value)
    {
        if (size == capacity_)
        {
            grow();
        }
        items[size++] = value;
    }
    // Appends all values of `other` (which may be this list).
    void addAll(const FloatArray& other);
    // Appends other's values offset .. offset+length-1. Throws IllegalArgumentException
    // "offset + length must be <= size: " when the range passes other.size, and for a negative
    // offset or length.
    void addAll(const FloatArray& other, int32_t offset, int32_t length);
    // Appends array[offset .. offset+length-1], growing at most once. Throws
    // IndexOutOfBoundsException when the range lies outside `array`.
    void addAll(std::span<const float> array, int32_t offset, int32_t length);

    // Throws IndexOutOfBoundsException "index can't be >= size: " (and for a negative index).
    float get(int32_t index) const;
    void set(int32_t index, float value);
    // Throws IndexOutOfBoundsException "index can't be > size: " (and for a negative index).
    void insert(int32_t index, float value);
    // Throws IllegalArgumentException "additionalCapacity must be >= 0: ". Returns the storage.
    float* ensureCapacity(int32_t additionalCapacity);
    // Replaces the storage by one of newCapacity slots holding the same values; returns it.
    // Throws IllegalArgumentException "newCapacity can't be < size: " when they would not fit.
    float* resize(int32_t newCapacity);

    // The first value. Throws IllegalStateException "Array is empty.".
    float first() const;
    // size -= 1 and returns the value there; the slot keeps it. Throws IllegalStateException
    // "Array is empty." when empty.
    float pop();
    // size = 0; the storage keeps its values.
    void clear() noexcept { size = 0; }
    // Removes values start .. end, both included, moving values as Array does; the vacated slots
    // keep their values. Throws IndexOutOfBoundsException "end can't be >= size: ", then
    // "start can't be > end: " (and for a negative start).
    void removeRange(int32_t start, int32_t end);
    // size = newSize when that is smaller; the values above stay in the storage. Throws
    // IllegalArgumentException "newSize must be >= 0: " when negative.
    void truncate(int32_t newSize);

    bool isEmpty() const noexcept { return size == 0; }
    bool notEmpty() const noexcept { return size > 0; }

    // True for this same list; false when either is unordered or the sizes differ; otherwise
    // whether the values are pairwise equal as numbers.
    bool equals(const FloatArray& other) const noexcept;
    // Unordered: the identity hash; ordered: h = 1, h = h * 31 + the value's bits for each value,
    // wrapping, with 0.0 and -0.0 giving the same bits.
    int32_t hashCode() const noexcept;
    // "[1.0, -2.5]", "[]" when empty.
    std::u16string toString() const;

private:
    void grow();
    void growFor(int32_t count);
    void checkIndex(int32_t index) const;

    std::unique_ptr<float[]> storage_;
    int32_t capacity_ = 0;
};

} // namespace zid
