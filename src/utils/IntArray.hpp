#pragma once

// A growable list of 32-bit ints stored unboxed.
//
// Follows Array: public `items`, `size` and `ordered`, the same growth rule (max(8,
// floor(size * 1.75)), or what addAll needs), the same ordered and unordered insertion and
// removal, the same index tests and messages. Unlike Array, slots at and beyond `size` are not
// reset: removals, pop and clear only change the size and move values, leaving stale values that
// readers never look at. No iterators: loop from 0 to size - 1 over `items`.
//
// Errors come before any change. pop and peek on an empty list raise IllegalStateException
// "Array is empty." rather than reading outside the used slots.
//
// Threads: no lock; a list belongs to one thread at a time (or to the lock of its owner).

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zid
{

class IntArray
{
public:
    // The storage; its length is capacity(). Null while the capacity is 0.
    int32_t* items = nullptr;
    int32_t size = 0;
    bool ordered = true;

    // Ordered, capacity 16.
    IntArray();
    // Ordered. Throws IllegalArgumentException "capacity must be >= 0: " when negative.
    explicit IntArray(int32_t initialCapacity);
    IntArray(bool isOrdered, int32_t initialCapacity);
    // The ordered flag and values of `other`; capacity exactly other.size.
    IntArray(const IntArray& other);
    // Takes the storage; `other` is left empty with capacity 0.
    IntArray(IntArray&& other) noexcept;
    IntArray& operator=(const IntArray& other);
    IntArray& operator=(IntArray&& other) noexcept;
    ~IntArray();

    int32_t capacity() const noexcept { return capacity_; }

    // Appends; grows when full.
    void add(int32_t value)
    {
        if (size == capacity_)
        {
            grow();
        }
        items[size++] = value;
    }
    // Appends a then b; grows first when fewer than two slots are free.
    void add(int32_t a, int32_t b)
    {
        if (size + 1 >= capacity_)
        {
            grow();
        }
        items[size] = a;
        items[size + 1] = b;
        size += 2;
    }
    // Appends all values of `other` (which may be this list).
    void addAll(const IntArray& other);
    // Appends array[offset .. offset+length-1], growing at most once. Throws
    // IndexOutOfBoundsException when the range lies outside `array`.
    void addAll(std::span<const int32_t> array, int32_t offset, int32_t length);

    // Throws IndexOutOfBoundsException "index can't be >= size: " (and for a negative index).
    int32_t get(int32_t index) const;
    void set(int32_t index, int32_t value);
    // Throws IndexOutOfBoundsException "index can't be > size: " (and for a negative index).
    void insert(int32_t index, int32_t value);
    // Throws IllegalArgumentException "additionalCapacity must be >= 0: ". Returns the storage.
    int32_t* ensureCapacity(int32_t additionalCapacity);
    // Replaces the storage by one of newCapacity slots holding the same values; returns it.
    // Throws IllegalArgumentException "newCapacity can't be < size: " when they would not fit.
    int32_t* resize(int32_t newCapacity);

    // The first and the last value; throw IllegalStateException "Array is empty." when empty.
    int32_t first() const;
    int32_t peek() const;
    // size -= 1 and returns the value there; the slot keeps it. Throws IllegalStateException
    // "Array is empty." when empty.
    int32_t pop();
    // size = 0; the storage keeps its values.
    void clear() noexcept { size = 0; }
    // Removes and returns the value at `index` (ordered: the values above move down; unordered:
    // the last value moves into the slot). Same test as get.
    int32_t removeIndex(int32_t index);

    bool isEmpty() const noexcept { return size == 0; }
    bool notEmpty() const noexcept { return size > 0; }

    // True for this same list; false when either is unordered or the sizes differ; otherwise
    // whether the values are pairwise equal.
    bool equals(const IntArray& other) const noexcept;
    // Unordered: the identity hash; ordered: h = 1, h = h * 31 + value for each value, wrapping.
    int32_t hashCode() const noexcept;
    // "[1, -2]", "[]" when empty.
    std::u16string toString() const;

private:
    void grow();
    void growFor(int32_t count);
    void checkIndex(int32_t index) const;

    std::unique_ptr<int32_t[]> storage_;
    int32_t capacity_ = 0;
};

} // namespace zid
