#include "utils/IntArray.hpp"

#include "utils/Array.hpp"
#include "utils/Numbers.hpp"
#include "utils/StringBuilder.hpp"

#include <algorithm>
#include <utility>

namespace zid
{
namespace
{

std::unique_ptr<int32_t[]> allocateInts(int32_t length)
{
    if (length < 0)
    {
        detail::throwNegativeArgument("capacity", length);
    }
    if (length == 0)
    {
        return nullptr;
    }
    return std::make_unique<int32_t[]>(static_cast<size_t>(length));
}

} // namespace

IntArray::IntArray() : IntArray(true, 16)
{
}

IntArray::IntArray(int32_t initialCapacity) : IntArray(true, initialCapacity)
{
}

IntArray::IntArray(bool isOrdered, int32_t initialCapacity)
    : ordered(isOrdered), storage_(allocateInts(initialCapacity)), capacity_(initialCapacity)
{
    items = storage_.get();
}

IntArray::IntArray(const IntArray& other)
    : size(other.size), ordered(other.ordered), storage_(allocateInts(other.size)), capacity_(other.size)
{
    items = storage_.get();
    std::copy_n(other.items, other.size, items);
}

IntArray::IntArray(IntArray&& other) noexcept
    : items(other.items), size(other.size), ordered(other.ordered), storage_(std::move(other.storage_)),
      capacity_(other.capacity_)
{
    other.items = nullptr;
    other.size = 0;
    other.capacity_ = 0;
}

IntArray& IntArray::operator=(const IntArray& other)
{
    if (this != &other)
    {
        auto fresh = allocateInts(other.size);
        std::copy_n(other.items, other.size, fresh.get());
        storage_ = std::move(fresh);
        items = storage_.get();
        size = other.size;
        capacity_ = other.size;
        ordered = other.ordered;
    }
    return *this;
}

IntArray& IntArray::operator=(IntArray&& other) noexcept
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

IntArray::~IntArray() = default;

void IntArray::grow()
{
    resize(detail::grownCapacity(size));
}

void IntArray::growFor(int32_t count)
{
    const int32_t newCapacity = detail::neededCapacity(size, static_cast<int64_t>(size) + count, capacity_);
    if (newCapacity >= 0)
    {
        resize(newCapacity);
    }
}

int32_t* IntArray::resize(int32_t newCapacity)
{
    if (newCapacity < size)
    {
        detail::throwCapacityBelowSize(newCapacity, size);
    }
    auto fresh = allocateInts(newCapacity);
    std::copy_n(items, size, fresh.get());
    storage_ = std::move(fresh);
    items = storage_.get();
    capacity_ = newCapacity;
    return items;
}

void IntArray::addAll(const IntArray& other)
{
    // Read after growth: other may be this list, whose storage growth replaces.
    const int32_t count = other.size;
    growFor(count);
    std::copy_n(other.items, count, items + size);
    size += count;
}

void IntArray::addAll(std::span<const int32_t> array, int32_t offset, int32_t length)
{
    detail::checkPlainRange(offset, length, array.size());
    const int32_t* source = array.data() + offset;
    if (length > 0 && detail::pointsInto(source, items, capacity_))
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

void IntArray::checkIndex(int32_t index) const
{
    if (index >= size)
    {
        detail::throwAtLeastSize("index", index, size);
    }
    if (index < 0)
    {
        detail::throwNegativeIndex("index", index);
    }
}

int32_t IntArray::get(int32_t index) const
{
    checkIndex(index);
    return items[index];
}

void IntArray::set(int32_t index, int32_t value)
{
    checkIndex(index);
    items[index] = value;
}

void IntArray::insert(int32_t index, int32_t value)
{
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
        grow();
    }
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

int32_t* IntArray::ensureCapacity(int32_t additionalCapacity)
{
    if (additionalCapacity < 0)
    {
        detail::throwNegativeArgument("additionalCapacity", additionalCapacity);
    }
    growFor(additionalCapacity);
    return items;
}

int32_t IntArray::first() const
{
    if (size == 0)
    {
        detail::throwEmpty();
    }
    return items[0];
}

int32_t IntArray::peek() const
{
    if (size == 0)
    {
        detail::throwEmpty();
    }
    return items[size - 1];
}

int32_t IntArray::pop()
{
    if (size == 0)
    {
        detail::throwEmpty();
    }
    return items[--size];
}

int32_t IntArray::removeIndex(int32_t index)
{
    checkIndex(index);
    const int32_t value = items[index];
    --size;
    if (ordered)
    {
        std::copy(items + index + 1, items + size + 1, items + index);
    }
    else
    {
        items[index] = items[size];
    }
    return value;
}

bool IntArray::equals(const IntArray& other) const noexcept
{
    if (this == &other)
    {
        return true;
    }
    if (!ordered || !other.ordered || size != other.size)
    {
        return false;
    }
    return std::equal(items, items + size, other.items);
}

int32_t IntArray::hashCode() const noexcept
{
    if (!ordered)
    {
        return identityHash(this);
    }
    int32_t h = 1;
    for (int32_t i = 0; i < size; ++i)
    {
        h = wrapAdd(wrapMul(h, 31), items[i]);
    }
    return h;
}

std::u16string IntArray::toString() const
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

} // namespace zid
