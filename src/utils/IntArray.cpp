/*
 * Adds construction, reading the last value and removal by index to the shared number list.
 */
#include "utils/IntArray.hpp"

#include "utils/Array.hpp"

#include <algorithm>

namespace zid
{

IntArray::IntArray() : IntArray(true, 16)
{
}

IntArray::IntArray(int32_t initialCapacity) : IntArray(true, initialCapacity)
{
}

IntArray::IntArray(bool isOrdered, int32_t initialCapacity) : PrimitiveArray(isOrdered, initialCapacity)
{
}

int32_t IntArray::peek() const
{
    if (size == 0)
    {
        detail::throwEmpty();
    }
    return items[size - 1];
}

int32_t IntArray::removeIndex(int32_t index)
{
    checkIndex(index);
    const int32_t value = items[index];
    --size;
    if (ordered)
    {
        // Counts on size being lowered already: with 4 values and index 1, items 2 and 3 move to
        // slots 1 and 2.
        std::copy(items + index + 1, items + size + 1, items + index);
    }
    else
    {
        items[index] = items[size];
    }
    return value;
}

} // namespace zid
