/*
 * Adds range append, range removal and truncation to the shared number list. Arguments are checked
 * before anything changes, and the first failing check decides the message. Removal and truncation
 * lower size and keep the storage.
 */
#include "utils/FloatArray.hpp"

#include "utils/Array.hpp"

#include <algorithm>

namespace zid
{

FloatArray::FloatArray() : FloatArray(true, 16)
{
}

FloatArray::FloatArray(int32_t initialCapacity) : FloatArray(true, initialCapacity)
{
}

FloatArray::FloatArray(bool isOrdered, int32_t initialCapacity) : PrimitiveArray(isOrdered, initialCapacity)
{
}

void FloatArray::addAll(const FloatArray& other, int32_t offset, int32_t length)
{
    // Added in 64 bits, so two large int32 values cannot wrap past the check.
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
        // Fills the gap from the tail, skipping removed values. With size 10, removing 2..3 copies
        // slots 8 and 9 there; removing 6..8 gives max(7, 9), so only slot 9 moves, into slot 6.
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

} // namespace zid
