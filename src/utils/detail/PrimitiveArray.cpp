/*
 * Implements a growable list of unboxed numbers over one heap block. storage_ owns the block and
 * items is a raw alias of it, so code that replaces the block must reset items and capacity_ with
 * it. Appends and inserts first secure room through grow() or growFor(), which both end in
 * resize(), and only then write past the old values. A pointer taken from items is therefore stale
 * after a growth.
 */
#include "utils/detail/PrimitiveArray.hpp"

#include "utils/Array.hpp"
#include "utils/Numbers.hpp"
#include "utils/StringBuilder.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace zid::detail
{
namespace
{

// Zero slots are represented by a null block, which keeps items null while the capacity is 0.
// Otherwise make_unique value-initialises the slots to zero.
template <typename T> std::unique_ptr<T[]> allocate(int32_t length)
{
    if (length < 0)
    {
        throwNegativeArgument("capacity", length);
    }
    if (length == 0)
    {
        return nullptr;
    }
    return std::make_unique<T[]>(static_cast<size_t>(length));
}

} // namespace

template <typename T>
PrimitiveArray<T>::PrimitiveArray(bool isOrdered, int32_t initialCapacity)
    : ordered(isOrdered), storage_(allocate<T>(initialCapacity)), capacity_(initialCapacity)
{
    items = storage_.get();
}

template <typename T>
PrimitiveArray<T>::PrimitiveArray(const PrimitiveArray& other)
    : size(other.size), ordered(other.ordered), storage_(allocate<T>(other.size)), capacity_(other.size)
{
    items = storage_.get();
    std::copy_n(other.items, other.size, items);
}

template <typename T>
PrimitiveArray<T>::PrimitiveArray(PrimitiveArray&& other) noexcept
    : items(other.items), size(other.size), ordered(other.ordered), storage_(std::move(other.storage_)),
      capacity_(other.capacity_)
{
    // Moving storage_ nulls only the unique_ptr; the raw alias and the counts must be cleared by
    // hand, or other would still reach the block now owned here.
    other.items = nullptr;
    other.size = 0;
    other.capacity_ = 0;
}

template <typename T> PrimitiveArray<T>& PrimitiveArray<T>::operator=(const PrimitiveArray& other)
{
    if (this != &other)
    {
        // Allocated and filled before the old block is released, so a failed allocation leaves
        // this list unchanged.
        auto fresh = allocate<T>(other.size);
        std::copy_n(other.items, other.size, fresh.get());
        storage_ = std::move(fresh);
        items = storage_.get();
        size = other.size;
        capacity_ = other.size;
        ordered = other.ordered;
    }
    return *this;
}

template <typename T> PrimitiveArray<T>& PrimitiveArray<T>::operator=(PrimitiveArray&& other) noexcept
{
    if (this != &other)
    {
        storage_ = std::move(other.storage_);
        items = other.items;
        size = other.size;
        capacity_ = other.capacity_;
        ordered = other.ordered;
        other.items = nullptr;
        other.size = 0;
        other.capacity_ = 0;
    }
    return *this;
}

template <typename T> PrimitiveArray<T>::~PrimitiveArray() = default;

template <typename T> void PrimitiveArray<T>::grow()
{
    resize(grownCapacity(size));
}

template <typename T> void PrimitiveArray<T>::growFor(int32_t count)
{
    // The sum is formed in 64 bits because size + count can exceed int32_t. A negative result
    // means the values already fit.
    const int32_t newCapacity = neededCapacity(size, static_cast<int64_t>(size) + count, capacity_);
    if (newCapacity >= 0)
    {
        resize(newCapacity);
    }
}

template <typename T> T* PrimitiveArray<T>::resize(int32_t newCapacity)
{
    if (newCapacity < size)
    {
        throwCapacityBelowSize(newCapacity, size);
    }
    // Only the first size values are carried over; the slots after them start at zero.
    auto fresh = allocate<T>(newCapacity);
    std::copy_n(items, size, fresh.get());
    storage_ = std::move(fresh);
    items = storage_.get();
    capacity_ = newCapacity;
    return items;
}

template <typename T> void PrimitiveArray<T>::addAll(const PrimitiveArray& other)
{
    // Read after growth: other may be this list, whose storage growth replaces.
    const int32_t count = other.size;
    growFor(count);
    std::copy_n(other.items, count, items + size);
    size += count;
}

template <typename T> void PrimitiveArray<T>::addAll(std::span<const T> array, int32_t offset, int32_t length)
{
    checkPlainRange(offset, length, array.size());
    const T* source = array.data() + offset;
    // A source inside this list's own block would dangle once growFor() replaces the block, so its
    // distance from items is kept and the pointer rebuilt afterwards.
    if (length > 0 && pointsInto(source, items, capacity_))
    {
        const auto at = source - items;
        growFor(length);
        source = items + at;
    }
    else
    {
        growFor(length);
    }
    std::copy_n(source, length, items + size);
    size += length;
}

template <typename T> void PrimitiveArray<T>::checkIndex(int32_t index) const
{
    if (index >= size)
    {
        throwAtLeastSize("index", index, size);
    }
    if (index < 0)
    {
        throwNegativeIndex("index", index);
    }
}

template <typename T> T PrimitiveArray<T>::get(int32_t index) const
{
    checkIndex(index);
    return items[index];
}

template <typename T> void PrimitiveArray<T>::set(int32_t index, T value)
{
    checkIndex(index);
    items[index] = value;
}

template <typename T> void PrimitiveArray<T>::insert(int32_t index, T value)
{
    if (index > size)
    {
        throwAboveSize("index", index, size);
    }
    if (index < 0)
    {
        throwNegativeIndex("index", index);
    }
    if (size == capacity_)
    {
        grow();
    }
    // Ordered insertion shifts the tail right, starting from the back because the ranges overlap:
    // [1, 2, 3] with 9 at index 1 becomes [1, 9, 2, 3]. Unordered insertion moves just the
    // displaced value to the end, giving [1, 9, 3, 2].
    if (ordered)
    {
        std::copy_backward(items + index, items + size, items + size + 1);
    }
    else
    {
        items[size] = items[index];
    }
    ++size;
    items[index] = value;
}

template <typename T> T* PrimitiveArray<T>::ensureCapacity(int32_t additionalCapacity)
{
    // The argument counts room beyond size, not a total: with 5 values, a request for 10 ensures
    // at least 15 slots.
    if (additionalCapacity < 0)
    {
        throwNegativeArgument("additionalCapacity", additionalCapacity);
    }
    growFor(additionalCapacity);
    return items;
}

template <typename T> T PrimitiveArray<T>::first() const
{
    if (size == 0)
    {
        throwEmpty();
    }
    return items[0];
}

template <typename T> T PrimitiveArray<T>::pop()
{
    if (size == 0)
    {
        throwEmpty();
    }
    return items[--size];
}

template <typename T> bool PrimitiveArray<T>::equals(const PrimitiveArray& other) const noexcept
{
    if (this == &other)
    {
        return true;
    }
    // Distinct unordered lists are never equal, which agrees with their identity hash. The
    // shortcut above also makes a list holding NaN equal to itself.
    if (!ordered || !other.ordered || size != other.size)
    {
        return false;
    }
    // Numeric comparison: for floats 0.0 equals -0.0 and NaN equals nothing.
    return std::equal(items, items + size, other.items);
}

template <typename T> int32_t PrimitiveArray<T>::hashCode() const noexcept
{
    if (!ordered)
    {
        return identityHash(this);
    }
    // An ordered [1, 2] gives 1 * 31 + 1 = 32, then 32 * 31 + 2 = 994; an empty ordered list gives
    // 1.
    int32_t h = 1;
    for (int32_t i = 0; i < size; ++i)
    {
        if constexpr (std::is_same_v<T, float>)
        {
            h = wrapAdd(wrapMul(h, 31), floatHashBits(items[i]));
        }
        else
        {
            h = wrapAdd(wrapMul(h, 31), items[i]);
        }
    }
    return h;
}

template <typename T> std::u16string PrimitiveArray<T>::toString() const
{
    if (size == 0)
    {
        return u"[]";
    }
    StringBuilder buffer(32);
    buffer.append(u'[');
    buffer.append(items[0]);
    for (int32_t i = 1; i < size; ++i)
    {
        buffer.append(u", ");
        buffer.append(items[i]);
    }
    buffer.append(u']');
    return buffer.toString();
}

// The member templates are defined in this source file, so a further element type needs its own
// instantiation here as well as the extern declaration in the header.
template class PrimitiveArray<int32_t>;
template class PrimitiveArray<float>;

} // namespace zid::detail
