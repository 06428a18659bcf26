#include "utils/FloatArray.hpp"

#include "utils/Array.hpp"
#include "utils/Numbers.hpp"
#include "utils/StringBuilder.hpp"

#include <algorithm>
#include <utility>

namespace zid
{
namespace
{

std::unique_ptr<float[]> allocateFloats(int32_t length)
{
    if (length < 0)
    {
        detail::throwNegativeArgument("capacity", length);
    }
    if (length == 0)
    {
        return nullptr;
    }
    return std::make_unique<float[]>(static_cast<size_t>(length));
}

} // namespace

FloatArray::FloatArray() : FloatArray(true, 16)
{
}

FloatArray::FloatArray(int32_t initialCapacity) : FloatArray(true, initialCapacity)
{
}

FloatArray::FloatArray(bool isOrdered, int32_t initialCapacity)
    : ordered(isOrdered), storage_(allocateFloats(initialCapacity)), capacity_(initialCapacity)
{
    items = storage_.get();
}

FloatArray::FloatArray(FloatArray&& other) noexcept
    : items(other.items), size(other.size), ordered(other.ordered), storage_(std::move(other.storage_)),
      capacity_(other.capacity_)
{
    other.items = nullptr;
    other.size = 0;
    other.capacity_ = 0;
}

FloatArray& FloatArray::operator=(FloatArray&& other) noexcept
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

FloatArray::~FloatArray() = default;

void FloatArray::grow()
{
    resize(detail::grownCapacity(size));
}

void FloatArray::growFor(int32_t count)
{
    const int32_t newCapacity = detail::neededCapacity(size, static_cast<int64_t>(size) + count, capacity_);
    if (newCapacity >= 0)
    {
        resize(newCapacity);
    }
}

float* FloatArray::resize(int32_t newCapacity)
{
    if (newCapacity < size)
    {
        detail::throwCapacityBelowSize(newCapacity, size);
    }
    auto fresh = allocateFloats(newCapacity);
    std::copy_n(items, size, fresh.get());
    storage_ = std::move(fresh);
    items = storage_.get();
    capacity_ = newCapacity;
    return items;
}

void FloatArray::addAll(const FloatArray& other)
{
    addAll(other, 0, other.size);
}

void FloatArray::addAll(const FloatArray& other, int32_t offset, int32_t length)
{
    if (static_cast<int64_t>(offset) + length > other.size)
    {
        detail::throwRangeBeyondSize("offset", "length", offset, length, other.size);
    }
    if (offset < 0)
    {
        detail::throwNegativeArgument("offset", offset);
    }
    if (length < 0)
    {
        detail::throwNegativeArgument("length", length);
    }
    // Read after growth: other may be this list, whose storage growth replaces.
    growFor(length);
    std::copy_n(other.items + offset, length, items + size);
    size += length;
}

void FloatArray::addAll(std::span<const float> array, int32_t offset, int32_t length)
{
    detail::checkPlainRange(offset, length, array.size());
    const float* source = array.data() + offset;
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

void FloatArray::checkIndex(int32_t index) const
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

float FloatArray::get(int32_t index) const
{
    checkIndex(index);
    return items[index];
}

void FloatArray::set(int32_t index, float value)
{
    checkIndex(index);
    items[index] = value;
}

void FloatArray::insert(int32_t index, float value)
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

float* FloatArray::ensureCapacity(int32_t additionalCapacity)
{
    if (additionalCapacity < 0)
    {
        detail::throwNegativeArgument("additionalCapacity", additionalCapacity);
    }
    growFor(additionalCapacity);
    return items;
}

float FloatArray::first() const
{
    if (size == 0)
    {
        detail::throwEmpty();
    }
    return items[0];
}

float FloatArray::pop()
{
    if (size == 0)
    {
        detail::throwEmpty();
    }
    return items[--size];
}

void FloatArray::removeRange(int32_t start, int32_t end)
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
    const int32_t count = end - start + 1;
    const int32_t lastIndex = size - count;
    if (ordered)
    {
        std::copy(items + end + 1, items + size, items + start);
    }
    else
    {
        const int32_t m = std::max(lastIndex, end + 1);
        std::copy(items + m, items + size, items + start);
    }
    size = lastIndex;
}

void FloatArray::truncate(int32_t newSize)
{
    if (newSize < 0)
    {
        detail::throwNegativeArgument("newSize", newSize);
    }
    if (size > newSize)
    {
        size = newSize;
    }
}

bool FloatArray::equals(const FloatArray& other) const noexcept
{
    if (this == &other)
    {
        return true;
    }
    if (!ordered || !other.ordered || size != other.size)
    {
        return false;
    }
    // Numeric comparison: 0.0 equals -0.0, NaN equals nothing.
    return std::equal(items, items + size, other.items);
}

int32_t FloatArray::hashCode() const noexcept
{
    if (!ordered)
    {
        return identityHash(this);
    }
    int32_t h = 1;
    for (int32_t i = 0; i < size; ++i)
    {
        h = wrapAdd(wrapMul(h, 31), floatHashBits(items[i]));
    }
    return h;
}

std::u16string FloatArray::toString() const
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
