/*
 * Keeps the indices in a client copy alone, whose limit after a set is the count the mesh reads.
 */
#include "graphics/glutils/IndexArray.hpp"

namespace zid
{

IndexArray::IndexArray(int32_t maxIndices) : data(maxIndices, true, true)
{
}

void IndexArray::setIndices(std::span<const int16_t> indices, int32_t offset, int32_t count)
{
    data.set(indices, offset, count);
}

ShortBuffer& IndexArray::getBuffer(bool)
{
    return *data.buffer;
}

} // namespace zid
