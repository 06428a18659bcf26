#pragma once

// The engine's growable list, addressed by index.
//
// `items` and `size` are public so that per-frame loops read the storage directly:
//   for (int32_t i = 0; i < a.size; ++i) use(a.items[i]);
// Slots 0 .. size-1 hold the items in list order; every slot at or beyond `size` holds
// nullValue<T>() at all times (operations that shorten the list reset the slots they vacate, new
// storage starts reset). The element type of the storage is the template parameter T, so `items`
// is always a T* that can be handed to code needing exactly that type, across every reallocation.
//
// `ordered` chooses the removal and insertion rule: true keeps the order (items shift); false lets
// one other item move into or out of the affected slot, so removal and insertion take constant time.
//
// Ownership: the Array owns its storage but not what its items refer to. T is usually a non-owning
// pointer (Actor*); clearing a slot drops the reference and never destroys the object. Value
// types (std::u16string, int) work too; their "null" is the default value.
//
// Growth: only add, addAll, insert and ensureCapacity grow, always by one call of resize, to
// max(8, floor(size * 1.75)) (single-precision product), or at least to what addAll needs.
// Capacity never shrinks by itself: removals, clear and truncate keep the storage.
//
// Iteration: iterator() hands out one of two iterators that the Array creates on the first request
// and reuses for its whole life, so a loop allocates nothing after that. Handing out one
// invalidates the other, whose next hasNext or next raises ZidRuntimeException
// "#iterator() cannot be used nested.". A range-for over an Array calls begin(), which takes a
// cached iterator through iterator(); the loop condition tests that iterator's validity and the
// live size, as hasNext() does, and the element is the live slot at the loop's position. So
// consecutive and early-left loops work, while a loop started inside a loop over the same Array
// (directly or by any call in the body) makes the outer loop raise that error at its next step.
// Iterators read the live `size` and `items` at every step: items appended during a loop are
// visited. Removal while iterating uses the iterator itself: hasNext() / next() / remove().
//
// Errors: every test of an operation comes before its first change, so an Array is unchanged after
// any error it raises. Index errors for values at or beyond the size carry the messages the rest of
// the engine expects ("index can't be >= size: 3 >= 3"); negative indices, negative capacities and
// ranges outside a plain array raise errors too and never reach memory outside the storage.
//
// Threads: no lock; an Array belongs to one thread at a time. Its two iterators are shared by every
// user, so two threads iterating one Array would invalidate each other.

#include "math/MathUtils.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/ObjectTraits.hpp"
#include "utils/StringBuilder.hpp"

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zid
{
namespace detail
{

// Error raising and the growth rule shared by Array, IntArray and FloatArray. Kept out of line of
// the hot paths: each raise is a call on a cold branch, never inlined, so that the text building
// stays out of the callers and get() stays small enough to inline everywhere.

[[noreturn, gnu::cold, gnu::noinline]] inline void throwAtLeastSize(const char* name, int32_t value,
                                                                    int32_t size)
{
    throw IndexError(std::string(name) + " can't be >= size: " + std::to_string(value) +
                     " >= " + std::to_string(size));
}
[[noreturn, gnu::cold, gnu::noinline]] inline void throwAboveSize(const char* name, int32_t value,
                                                                  int32_t size)
{
    throw IndexError(std::string(name) + " can't be > size: " + std::to_string(value) + " > " +
                     std::to_string(size));
}
[[noreturn, gnu::cold, gnu::noinline]] inline void throwNegativeIndex(const char* name, int32_t value)
{
    throw IndexError(std::string(name) + " can't be < 0: " + std::to_string(value));
}
// The message of a failed index test: above the size or below 0.
[[noreturn, gnu::cold, gnu::noinline]] inline void throwBadIndex(const char* name, int32_t value,
                                                                 int32_t size)
{
    if (value >= size)
    {
        throwAtLeastSize(name, value, size);
    }
    throwNegativeIndex(name, value);
}
[[noreturn, gnu::cold, gnu::noinline]] inline void throwStartAboveEnd(int32_t start, int32_t end)
{
    throw IndexError("start can't be > end: " + std::to_string(start) + " > " + std::to_string(end));
}
[[noreturn, gnu::cold, gnu::noinline]] inline void throwNegativeArgument(const char* name, int32_t value)
{
    throw ArgumentError(std::string(name) + " must be >= 0: " + std::to_string(value));
}
[[noreturn, gnu::cold, gnu::noinline]] inline void
throwRangeBeyondSize(const char* startName, const char* countName, int32_t start, int32_t count, int32_t size)
{
    throw ArgumentError(std::string(startName) + " + " + countName +
                        " must be <= size: " + std::to_string(start) + " + " + std::to_string(count) +
                        " <= " + std::to_string(size));
}
[[noreturn, gnu::cold, gnu::noinline]] inline void throwRangeBeyondLength(int32_t start, int32_t count,
                                                                          size_t length)
{
    throw IndexError("start + count can't be > length: " + std::to_string(start) + " + " +
                     std::to_string(count) + " > " + std::to_string(length));
}
[[noreturn, gnu::cold, gnu::noinline]] inline void throwEmpty()
{
    throw StateError("Array is empty.");
}
[[noreturn, gnu::cold, gnu::noinline]] inline void throwCapacityBelowSize(int32_t newCapacity, int32_t size)
{
    throw ArgumentError("newCapacity can't be < size: " + std::to_string(newCapacity) + " < " +
                        std::to_string(size));
}
[[noreturn, gnu::cold, gnu::noinline]] inline void throwCapacityTooLarge(int64_t needed)
{
    throw ArgumentError("capacity can't be > 2147483647: " + std::to_string(needed));
}

// The capacity a full list grows to: max(8, floor(size * 1.75)), the product taken in float.
inline int32_t grownCapacity(int32_t size) noexcept
{
    return std::max(8, toInt(static_cast<float>(size) * 1.75f));
}

// The capacity for `needed` slots when that exceeds the current capacity, else -1 (no growth).
inline int32_t neededCapacity(int32_t size, int64_t needed, int32_t capacity)
{
    if (needed <= capacity)
    {
        return -1;
    }
    if (needed > std::numeric_limits<int32_t>::max())
    {
        throwCapacityTooLarge(needed);
    }
    return std::max(static_cast<int32_t>(needed), grownCapacity(size));
}

// Checks [start, start + count) against a plain array of `length` elements.
inline void checkPlainRange(int32_t start, int32_t count, size_t length)
{
    if (start < 0)
    {
        throwNegativeIndex("start", start);
    }
    if (count < 0)
    {
        throwNegativeIndex("count", count);
    }
    if (static_cast<uint64_t>(start) + static_cast<uint64_t>(count) > length)
    {
        throwRangeBeyondLength(start, count, length);
    }
}

// Items that can be moved byte by byte: their storage comes from malloc, so that growth can hand
// the block to realloc, which extends it in place when it can and otherwise moves it once, instead
// of a new block, a copy and a free. The allocator then keeps one growing block rather than a
// trail of freed ones, which it would hand back to the system and fault in again.
template <typename T>
inline constexpr bool reallocatable =
    std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T> &&
    alignof(T) <= alignof(std::max_align_t);

// Storage blocks that Arrays took from malloc or realloc. The counting operator new of the
// allocation tests and benchmarks does not see those calls, so they add this count to theirs.
inline std::atomic<int64_t> storageAllocations{0};

// Frees an Array's storage the way it was allocated.
template <typename T> struct StorageRelease
{
    void operator()(T* p) const noexcept
    {
        if constexpr (reallocatable<T>)
        {
            std::free(p);
        }
        else
        {
            delete[] p;
        }
    }
};

// Whether p points into [begin, begin + length); std::less gives a total order over unrelated
// pointers, which the built-in comparison does not.
template <typename T> bool pointsInto(const T* p, const T* begin, int32_t length) noexcept
{
    std::less<const T*> less;
    return begin != nullptr && !less(p, begin) && less(p, begin + length);
}

} // namespace detail

template <typename T> class Array
{
public:
    class ArrayIterable;
    // Owner of a storage block (malloc for byte-movable items, new[] otherwise).
    using ItemStorage = std::unique_ptr<T[], detail::StorageRelease<T>>;

    // One of the two reusable iterators of an Array. Also iterable itself: range-for over it (or
    // its iterator()) walks the same iterator, which lets a loop over any Array subclass go through
    // the cached iterators: for (const T& item : array.iterator()).
    class ArrayIterator
    {
    public:
        // The end of a range-for; reaching it is the iterator's hasNext() turning false.
        struct Sentinel
        {
        };

        // A range-for position over the iterator, starting at its index: `!=` tests the
        // iterator's validity (an invalidated iterator raises there) and the live size, `*` reads
        // the live storage, `++` steps on. The position is kept in the cursor, so the loop does not
        // write to the iterator at every step; when the loop ends or is left the iterator's index
        // is set to the cursor's. Inside the loop use the loop variable, not the iterator's own
        // next() or remove(): for removal while iterating, loop with hasNext() / next() / remove().
        class Cursor
        {
        public:
            explicit Cursor(ArrayIterator& it) noexcept : iter(&it), array(it.array), index(it.index) {}
            Cursor(const Cursor&) = delete;
            Cursor& operator=(const Cursor&) = delete;
            ~Cursor() { iter->index = index; }

            bool operator!=(Sentinel) const
            {
                if (!iter->valid) [[unlikely]]
                {
                    throwNested();
                }
                return index < array->size;
            }
            const T& operator*() const noexcept { return array->items[index]; }
            Cursor& operator++() noexcept
            {
                ++index;
                return *this;
            }

        private:
            ArrayIterator* iter;
            Array* array;
            int32_t index;
        };

        Array* array;
        // The position of the next item.
        int32_t index = 0;
        // Cleared when the Array hands out its other iterator.
        bool valid = true;

        explicit ArrayIterator(Array& owner) noexcept : array(&owner) {}
        ArrayIterator(const ArrayIterator&) = delete;
        ArrayIterator& operator=(const ArrayIterator&) = delete;

        // Whether another item remains. Throws ZidRuntimeException when this iterator was
        // invalidated by a later iterator() request on the same Array.
        bool hasNext() const
        {
            if (!valid)
            {
                throwNested();
            }
            return index < array->size;
        }

        // The next item. Throws NoSuchElementError (message: the index in decimal) when none
        // is left, then ZidRuntimeException when this iterator was invalidated.
        const T& next()
        {
            if (index >= array->size)
            {
                throw NoSuchElementError(std::to_string(index));
            }
            if (!valid)
            {
                throwNested();
            }
            removable = true;
            return array->items[index++];
        }

        // Removes the item returned by the last next() through the Array's removeIndex (so a
        // subclass's rule applies). The index steps back onto the removed slot only when the list
        // did get shorter, so the item that moved into it is visited next; a removal that is only
        // recorded (a delayed-removal walk) leaves the index on the following item. Throws
        // StateError "next must be called before remove." unless next() came since the
        // last reset or remove. Validity is not tested.
        void remove()
        {
            if (!removable)
            {
                throw StateError("next must be called before remove.");
            }
            const int32_t removed = index - 1;
            const int32_t before = array->size;
            array->removeIndex(removed);
            removable = false;
            if (array->size < before)
            {
                index = removed;
            }
        }

        // Back to the first item, valid again.
        void reset() noexcept
        {
            index = 0;
            valid = true;
            removable = false;
        }

        ArrayIterator& iterator() noexcept { return *this; }
        Cursor begin() noexcept { return Cursor(*this); }
        Sentinel end() const noexcept { return {}; }

    private:
        [[noreturn]] static void throwNested()
        {
            throw ZidRuntimeException("#iterator() cannot be used nested.");
        }

        // Set by next(), cleared by remove() and reset(): remove() needs a preceding next().
        bool removable = false;
    };

    // Holds the two reusable iterators; created by the Array's first iterator() call.
    class ArrayIterable
    {
    public:
        explicit ArrayIterable(Array& owner) noexcept : array(&owner), iterator1(owner), iterator2(owner) {}

        // Resets and returns the iterator that is not currently valid (iterator2 on the first
        // call), and invalidates the other.
        ArrayIterator& iterator() noexcept
        {
            if (!iterator1.valid)
            {
                iterator1.reset();
                iterator2.valid = false;
                return iterator1;
            }
            iterator2.reset();
            iterator1.valid = false;
            return iterator2;
        }

        Array* array;
        ArrayIterator iterator1;
        ArrayIterator iterator2;
    };

    // The storage; its length is capacity(). Null while the capacity is 0.
    T* items = nullptr;
    // The number of items.
    int32_t size = 0;
    // true: insertion and removal keep the order; false: they may move one other item.
    bool ordered = true;

    // Ordered, capacity 16.
    Array() : Array(true, 16) {}
    // Ordered, the given capacity. Throws ArgumentError when negative.
    explicit Array(int32_t initialCapacity) : Array(true, initialCapacity) {}
    // Throws ArgumentError "capacity must be >= 0: " + value when the capacity is negative.
    Array(bool isOrdered, int32_t initialCapacity)
        : ordered(isOrdered), storage_(allocate(initialCapacity)), capacity_(initialCapacity)
    {
        items = storage_.get();
    }
    // Ordered; capacity exactly the length of `array`; copies all its elements.
    explicit Array(std::span<const T> array) : Array(true, array, 0, lengthOf(array)) {}
    // Capacity exactly `count`; copies `count` elements of `array` from `start`. Throws
    // IndexError when the range lies outside `array`.
    Array(bool isOrdered, std::span<const T> array, int32_t start, int32_t count)
        : ordered(isOrdered), storage_(allocateChecked(array, start, count)), capacity_(count)
    {
        items = storage_.get();
        std::copy_n(array.data() + start, count, items);
        size = count;
    }
    // The ordered flag, items and size of `other`; capacity exactly other.size. The iterators are
    // not copied: the copy creates its own on its first iterator() call.
    Array(const Array& other)
        : Array(other.ordered, std::span<const T>(other.items, other.size), 0, other.size)
    {
    }
    // Takes the storage; `other` is left empty with capacity 0 and keeps its own iterators.
    Array(Array&& other) noexcept
        : items(other.items), size(other.size), ordered(other.ordered), storage_(std::move(other.storage_)),
          capacity_(other.capacity_)
    {
        other.items = nullptr;
        other.size = 0;
        other.capacity_ = 0;
    }
    // The same as the copy constructor; the storage this Array had is released.
    Array& operator=(const Array& other)
    {
        if (this != &other)
        {
            const int32_t count = other.size;
            replaceStorage(allocateCopy(other.items, count, count), count);
            ordered = other.ordered;
            size = count;
        }
        return *this;
    }
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other)
        {
            const int32_t count = other.size;
            replaceStorage(std::move(other.storage_), other.capacity_);
            ordered = other.ordered;
            size = count;
            other.items = nullptr;
            other.size = 0;
            other.capacity_ = 0;
        }
        return *this;
    }
    virtual ~Array() = default;

    // An ordered Array of exactly the given items, capacity their count.
    template <std::convertible_to<T>... U> static Array with(U&&... values)
    {
        Array result(true, static_cast<int32_t>(sizeof...(U)));
        (result.add(T(std::forward<U>(values))), ...);
        return result;
    }

    // The length of the storage.
    int32_t capacity() const noexcept { return capacity_; }

    // Appends; grows when full.
    void add(T value)
    {
        if (size == capacity_)
        {
            resize(detail::grownCapacity(size));
        }
        items[size++] = std::move(value);
    }

    // Appends all of other's items in order.
    void addAll(const Array& other) { addAll(other, 0, other.size); }
    // Appends other's items start .. start+count-1. Throws ArgumentError
    // "start + count must be <= size: " when the range passes other.size, and for a negative start
    // or count.
    void addAll(const Array& other, int32_t start, int32_t count)
    {
        if (static_cast<int64_t>(start) + count > other.size)
        {
            detail::throwRangeBeyondSize("start", "count", start, count, other.size);
        }
        if (start < 0)
        {
            detail::throwNegativeArgument("start", start);
        }
        if (count < 0)
        {
            detail::throwNegativeArgument("count", count);
        }
        // other may be this Array: its storage is re-read after growth, and the slots copied from
        // lie below the old size, so they do not overlap the slots written.
        growFor(count);
        std::copy_n(other.items + start, count, items + size);
        size += count;
    }
    // Appends all elements of a plain array.
    void addAll(std::span<const T> array) { addAll(array, 0, lengthOf(array)); }
    void addAll(std::initializer_list<T> values)
    {
        addAll(std::span<const T>(values.begin(), values.size()));
    }
    // Appends array[start .. start+count-1], growing at most once. Throws IndexError
    // when the range lies outside `array`. The elements may lie in this Array's own storage.
    void addAll(std::span<const T> array, int32_t start, int32_t count)
    {
        detail::checkPlainRange(start, count, array.size());
        const T* source = array.data() + start;
        if (count > 0 && detail::pointsInto(source, items, capacity_))
        {
            // Growth frees the old storage: read from the same slots of the new one.
            const auto offset = source - items;
            growFor(count);
            source = items + offset;
        }
        else
        {
            growFor(count);
        }
        std::copy_n(source, count, items + size);
        size += count;
    }

    // Stores `value` at `index`; index == size appends. Ordered: the items from `index` move one
    // slot up; unordered: only the item at `index` moves, to the end. Throws
    // IndexError "index can't be > size: " (and for a negative index).
    void insert(int32_t index, T value)
    {
        beforeChange();
        if (index > size)
        {
            detail::throwAboveSize("index", index, size);
        }
        if (index < 0)
        {
            detail::throwNegativeIndex("index", index);
        }
        if (size == capacity_)
        {
            resize(detail::grownCapacity(size));
        }
        if (ordered)
        {
            std::move_backward(items + index, items + size, items + size + 1);
        }
        else
        {
            items[size] = std::move(items[index]);
        }
        ++size;
        items[index] = std::move(value);
    }

    // Grows so that size + additionalCapacity items fit; returns the storage. Throws
    // ArgumentError "additionalCapacity must be >= 0: " when negative.
    T* ensureCapacity(int32_t additionalCapacity)
    {
        if (additionalCapacity < 0)
        {
            detail::throwNegativeArgument("additionalCapacity", additionalCapacity);
        }
        growFor(additionalCapacity);
        return items;
    }

    // Replaces the storage by one of newCapacity slots holding the same items; returns it.
    // Overridable. Throws ArgumentError "newCapacity can't be < size: " when the items
    // would not fit (the size is never changed here).
    virtual T* resize(int32_t newCapacity)
    {
        if (newCapacity < size)
        {
            detail::throwCapacityBelowSize(newCapacity, size);
        }
        if constexpr (detail::reallocatable<T>)
        {
            if (storage_ && newCapacity > 0 && !readsReleasedStorage())
            {
                // Slots from the size up are null in the old block; the slots realloc adds are
                // set to null here. A failed realloc leaves the old block, so nothing changes.
                T* grown = static_cast<T*>(
                    std::realloc(storage_.get(), static_cast<size_t>(newCapacity) * sizeof(T)));
                if (grown == nullptr)
                {
                    throw std::bad_alloc();
                }
                detail::storageAllocations.fetch_add(1, std::memory_order_relaxed);
                static_cast<void>(storage_.release());
                storage_.reset(grown);
                if (newCapacity > capacity_)
                {
                    std::fill(grown + capacity_, grown + newCapacity, nullValue<T>());
                }
                items = grown;
                capacity_ = newCapacity;
                return items;
            }
        }
        // Copied, not moved: a subclass may still hand the old storage to readers.
        replaceStorage(allocateCopy(items, size, newCapacity), newCapacity);
        return items;
    }

    // Reads return const references: writes go through set() and the other operations, so that
    // subclasses see every change (callers that write slots directly use `items`).

    // The item at `index`. Throws IndexError "index can't be >= size: ".
    const T& get(int32_t index) const
    {
        checkIndex(index);
        return items[index];
    }

    // Replaces the item at `index`; the same test as get.
    void set(int32_t index, T value)
    {
        beforeChange();
        checkIndex(index);
        items[index] = std::move(value);
    }

    // The first item. Throws StateError "Array is empty.".
    const T& first() const
    {
        if (size == 0)
        {
            detail::throwEmpty();
        }
        return items[0];
    }
    // The last item, not removed. Throws StateError "Array is empty.".
    const T& peek() const
    {
        if (size == 0)
        {
            detail::throwEmpty();
        }
        return items[size - 1];
    }

    bool isEmpty() const noexcept { return size == 0; }
    bool notEmpty() const noexcept { return size > 0; }

    // A new plain array of the items in order, of element type U (T or a type T converts to).
    template <typename U = T> std::vector<U> toArray() const { return std::vector<U>(items, items + size); }

    // Searches compare by identity when `identity` is true or the value is null; otherwise by the
    // searched value's own equality with the stored item as its argument (see ObjectTraits).

    // Scans from the last item towards the first.
    bool contains(const T& value, bool identity) const
    {
        const bool byIdentity = identity || isNull(value);
        for (int32_t i = size - 1; i >= 0; --i)
        {
            if (matches(value, items[i], byIdentity))
            {
                return true;
            }
        }
        return false;
    }

    // The index of the first match, or -1.
    int32_t indexOf(const T& value, bool identity) const
    {
        const bool byIdentity = identity || isNull(value);
        for (int32_t i = 0; i < size; ++i)
        {
            if (matches(value, items[i], byIdentity))
            {
                return i;
            }
        }
        return -1;
    }

    // Removes the first match through removeIndex; false when nothing matches.
    virtual bool removeValue(const T& value, bool identity)
    {
        beforeChange();
        const int32_t index = indexOf(value, identity);
        if (index < 0)
        {
            return false;
        }
        removeIndex(index);
        return true;
    }

    // For each item of `other` in order, removes the first of this Array's items that matches it
    // (through removeIndex). Duplicates in `other` remove further matches one by one. True when
    // anything was removed. `other` may be this Array.
    virtual bool removeAll(const Array& other, bool identity)
    {
        beforeChange();
        const int32_t startSize = size;
        int32_t n = size;
        for (int32_t i = 0; i < other.size; ++i)
        {
            const T item = other.get(i);
            const bool byIdentity = identity || isNull(item);
            for (int32_t j = 0; j < n; ++j)
            {
                if (matches(item, items[j], byIdentity))
                {
                    removeIndex(j);
                    --n;
                    break;
                }
            }
        }
        return n != startSize;
    }

    // Removes and returns the item at `index`. Ordered: the items above move one slot down;
    // unordered: the last item moves into the slot. The old last slot is reset. Throws
    // IndexError "index can't be >= size: ".
    virtual T removeIndex(int32_t index)
    {
        beforeChange();
        checkIndex(index);
        T value = std::move(items[index]);
        --size;
        if (ordered)
        {
            std::move(items + index + 1, items + size + 1, items + index);
        }
        else if (index != size)
        {
            items[index] = std::move(items[size]);
        }
        items[size] = nullValue<T>();
        return value;
    }

    // Removes items start .. end, both included. Ordered: the items above move down; unordered:
    // the last items fill the gap and the items between stay. Throws IndexError
    // "end can't be >= size: ", then "start can't be > end: " (and for a negative start).
    virtual void removeRange(int32_t start, int32_t end)
    {
        beforeChange();
        checkRange(start, end);
        const int32_t count = end - start + 1;
        const int32_t lastIndex = size - count;
        if (ordered)
        {
            std::move(items + end + 1, items + size, items + start);
        }
        else
        {
            const int32_t m = std::max(lastIndex, end + 1);
            std::move(items + m, items + size, items + start);
        }
        std::fill(items + lastIndex, items + size, nullValue<T>());
        size = lastIndex;
    }

    // Removes and returns the last item. Throws StateError "Array is empty.".
    T pop()
    {
        beforeChange();
        if (size == 0)
        {
            detail::throwEmpty();
        }
        --size;
        T value = std::move(items[size]);
        items[size] = nullValue<T>();
        return value;
    }

    // Resets every used slot, size 0; the capacity stays.
    virtual void clear()
    {
        beforeChange();
        std::fill(items, items + size, nullValue<T>());
        size = 0;
    }

    // Shortens the list to newSize, resetting the slots vacated; nothing when size <= newSize.
    // Throws ArgumentError "newSize must be >= 0: ".
    void truncate(int32_t newSize)
    {
        if (newSize < 0)
        {
            detail::throwNegativeArgument("newSize", newSize);
        }
        if (size <= newSize)
        {
            return;
        }
        beforeChange();
        std::fill(items + newSize, items + size, nullValue<T>());
        size = newSize;
    }

    // Exchanges two items. Throws IndexError "first can't be >= size: ", then
    // "second can't be >= size: " (and for negative indices).
    void swap(int32_t firstIndex, int32_t secondIndex)
    {
        beforeChange();
        if (firstIndex >= size)
        {
            detail::throwAtLeastSize("first", firstIndex, size);
        }
        if (secondIndex >= size)
        {
            detail::throwAtLeastSize("second", secondIndex, size);
        }
        if (firstIndex < 0)
        {
            detail::throwNegativeIndex("first", firstIndex);
        }
        if (secondIndex < 0)
        {
            detail::throwNegativeIndex("second", secondIndex);
        }
        std::swap(items[firstIndex], items[secondIndex]);
    }

    void reverse()
    {
        beforeChange();
        for (int32_t i = 0, last = size - 1, n = size / 2; i < n; ++i)
        {
            std::swap(items[i], items[last - i]);
        }
    }

    // Fisher-Yates from the last item down, drawing from the shared generator: one
    // MathUtils::random(i) per item, i = 0 included.
    void shuffle()
    {
        beforeChange();
        for (int32_t i = size - 1; i >= 0; --i)
        {
            const int32_t j = MathUtils::random(i);
            std::swap(items[i], items[j]);
        }
    }

    // Stable sort into natural order (compareNatural) through the shared sorter. Both sorts are
    // defined in utils/ArraySort.hpp, which callers include, so that the sorter's templates reach
    // only the files that sort.
    void sort();
    // Stable sort by `comparator`, a callable int(const T&, const T&), through the shared sorter.
    template <typename Cmp> void sort(Cmp&& comparator);

    // Resets and returns one of the two cached iterators (created on the first call; see the top).
    ArrayIterator& iterator()
    {
        if (!iterable)
        {
            iterable = std::make_unique<ArrayIterable>(*this);
        }
        return iterable->iterator();
    }
    // Range-for over the Array: takes a cached iterator through iterator().
    typename ArrayIterator::Cursor begin() { return iterator().begin(); }
    typename ArrayIterator::Sentinel end() const noexcept { return {}; }

    // Unordered: the identity hash of this Array. Ordered: h = 1, then h = h * 31 + the item's
    // hash for each item (a null item adds nothing), wrapping.
    int32_t hashCode() const noexcept
    {
        if (!ordered)
        {
            return identityHash(this);
        }
        int32_t h = 1;
        for (int32_t i = 0; i < size; ++i)
        {
            h = wrapMul(h, 31);
            if (!isNull(items[i]))
            {
                h = wrapAdd(h, hashOf(items[i]));
            }
        }
        return h;
    }

    // True for this same Array; false when either is unordered or the sizes differ; otherwise
    // whether every pair of items is null on both sides or equal by this item's equality. The
    // class (a subclass counts as an Array) and the capacities do not matter.
    bool equals(const Array& other) const
    {
        if (this == &other)
        {
            return true;
        }
        if (!ordered || !other.ordered || size != other.size)
        {
            return false;
        }
        for (int32_t i = 0; i < size; ++i)
        {
            const T& mine = items[i];
            const T& theirs = other.items[i];
            if (isNull(mine) ? !isNull(theirs) : !valueEquals(mine, theirs))
            {
                return false;
            }
        }
        return true;
    }

    // "[a, b, c]", "[]" when empty; a null item reads "null".
    std::u16string toString() const
    {
        if (size == 0)
        {
            return u"[]";
        }
        StringBuilder buffer(32);
        buffer.append(u'[');
        appendItems(buffer, u", ");
        buffer.append(u']');
        return buffer.toString();
    }
    // The items' texts separated by `separator`, no brackets; empty when there are no items.
    std::u16string toString(std::u16string_view separator) const
    {
        if (size == 0)
        {
            return std::u16string();
        }
        StringBuilder buffer(32);
        appendItems(buffer, separator);
        return buffer.toString();
    }

protected:
    // Called first by every operation that writes into the used slots or moves items (set, insert,
    // swap, removals, pop, clear, truncate, reverse, shuffle, sort); add, addAll and growth do not
    // call it. Subclasses copy their storage here or refuse the change.
    virtual void beforeChange() {}

    // Whether storage that `items` stops pointing at may still be read (by a walker holding it).
    // Then growth copies into new storage and hands the old one to releaseStorage; otherwise the
    // storage of byte-movable items grows through realloc and releaseStorage is not called.
    virtual bool readsReleasedStorage() const noexcept { return false; }

    // Receives storage of `length` slots that `items` no longer points at. By default it is freed
    // on return; a subclass whose storage may still be read keeps it alive.
    virtual void releaseStorage(ItemStorage old, int32_t length)
    {
        static_cast<void>(length);
        old.reset();
    }

    // Makes `storage` of `newCapacity` slots the storage, then hands the old one to releaseStorage.
    void replaceStorage(ItemStorage storage, int32_t newCapacity)
    {
        ItemStorage old = std::move(storage_);
        const int32_t oldCapacity = capacity_;
        storage_ = std::move(storage);
        items = storage_.get();
        capacity_ = newCapacity;
        if (old)
        {
            releaseStorage(std::move(old), oldCapacity);
        }
    }

    // New storage of `length` slots, all reset; null for length 0. Throws ArgumentError
    // "capacity must be >= 0: " when negative.
    static ItemStorage allocate(int32_t length)
    {
        if (length < 0)
        {
            detail::throwNegativeArgument("capacity", length);
        }
        if (length == 0)
        {
            return nullptr;
        }
        if constexpr (detail::reallocatable<T>)
        {
            ItemStorage fresh = allocateBlock(length);
            std::fill(fresh.get(), fresh.get() + length, nullValue<T>());
            return fresh;
        }
        else
        {
            return ItemStorage(new T[static_cast<size_t>(length)]());
        }
    }

    // New storage of `length` slots holding copies of source[0 .. count-1], the rest reset.
    // Trivially copyable items are written once instead of being reset first.
    static ItemStorage allocateCopy(const T* source, int32_t count, int32_t length)
    {
        if constexpr (detail::reallocatable<T>)
        {
            if (length < 0)
            {
                detail::throwNegativeArgument("capacity", length);
            }
            if (length == 0)
            {
                return nullptr;
            }
            ItemStorage fresh = allocateBlock(length);
            std::copy_n(source, count, fresh.get());
            std::fill(fresh.get() + count, fresh.get() + length, nullValue<T>());
            return fresh;
        }
        else
        {
            auto fresh = allocate(length);
            std::copy_n(source, count, fresh.get());
            return fresh;
        }
    }

private:
    static int32_t lengthOf(std::span<const T> array)
    {
        if (array.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        {
            detail::throwCapacityTooLarge(static_cast<int64_t>(array.size()));
        }
        return static_cast<int32_t>(array.size());
    }

    // An uninitialised malloc block of `length` (> 0) slots for byte-movable items.
    static ItemStorage allocateBlock(int32_t length)
    {
        void* block = std::malloc(static_cast<size_t>(length) * sizeof(T));
        if (block == nullptr)
        {
            throw std::bad_alloc();
        }
        detail::storageAllocations.fetch_add(1, std::memory_order_relaxed);
        return ItemStorage(static_cast<T*>(block));
    }

    static ItemStorage allocateChecked(std::span<const T> array, int32_t start, int32_t count)
    {
        detail::checkPlainRange(start, count, array.size());
        return allocate(count);
    }

    // Grows once, when size + count exceeds the capacity.
    void growFor(int32_t count)
    {
        const int32_t newCapacity =
            detail::neededCapacity(size, static_cast<int64_t>(size) + count, capacity_);
        if (newCapacity >= 0)
        {
            resize(newCapacity);
        }
    }

    // Two signed tests rather than one unsigned one: in a loop over [0, size) the compiler proves
    // both and drops the check, which it does not do for the unsigned form. The message is chosen
    // on the cold path.
    void checkIndex(int32_t index) const
    {
        if (index < 0 || index >= size) [[unlikely]]
        {
            detail::throwBadIndex("index", index, size);
        }
    }

protected:
    // The tests of removeRange, in their order; shared with subclasses that record a range.
    void checkRange(int32_t start, int32_t end) const
    {
        if (end >= size)
        {
            detail::throwAtLeastSize("end", end, size);
        }
        if (start > end)
        {
            detail::throwStartAboveEnd(start, end);
        }
        if (start < 0)
        {
            detail::throwNegativeIndex("start", start);
        }
    }

    static bool matches(const T& searched, const T& stored, bool byIdentity)
    {
        return byIdentity ? identical(searched, stored) : valueEquals(searched, stored);
    }

private:
    void appendItems(StringBuilder& buffer, std::u16string_view separator) const
    {
        appendText(buffer, items[0]);
        for (int32_t i = 1; i < size; ++i)
        {
            buffer.append(separator);
            appendText(buffer, items[i]);
        }
    }

    ItemStorage storage_;
    int32_t capacity_ = 0;
    std::unique_ptr<ArrayIterable> iterable;
};

} // namespace zid
