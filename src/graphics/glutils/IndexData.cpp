/*
 * Manages one block of memory seen through two buffers: indices are written through the short
 * view, and the byte buffer is what GL reads. The two limits are separate, so prepareUpload
 * carries the short limit over to the bytes.
 */
#include "graphics/glutils/IndexData.hpp"

#include "utils/BufferUtils.hpp"
#include "utils/Errors.hpp"

#include <string>

namespace zid::detail
{

IndexClientCopy::IndexClientCopy(int32_t maxIndices, bool unsafe, bool emptyRule) : unsafeMemory(unsafe)
{
    if (maxIndices < 0)
    {
        throw ArgumentError("maxIndices must be >= 0: " + std::to_string(maxIndices));
    }
    // Keeps capacity * 2 within int32_t: the largest count let through, 1073741823, gives
    // 2147483646 bytes.
    if (maxIndices > INT32_MAX / 2)
    {
        throw ArgumentError("maxIndices too large: " + std::to_string(maxIndices));
    }
    empty = emptyRule && maxIndices == 0;
    const int32_t capacity = empty ? 1 : maxIndices;
    byteBuffer =
        unsafe ? BufferUtils::newUnsafeByteBuffer(capacity * 2) : BufferUtils::newByteBuffer(capacity * 2);
    buffer = byteBuffer->asShortBuffer();
    // Flipping buffers at position 0 sets their limits to 0, so a new store reports no indices.
    buffer->flip();
    byteBuffer->flip();
}

IndexClientCopy::~IndexClientCopy()
{
    try
    {
        release();
    }
    catch (...) // a destructor must not throw; the memory stays listed among the unsafe buffers
    {
    }
}

void IndexClientCopy::set(std::span<const int16_t> indices, int32_t offset, int32_t count)
{
    // Negatives are refused before the casts would turn them into huge values, and the 64-bit sum
    // can't wrap.
    if (offset < 0 || count < 0 ||
        static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) > indices.size())
    {
        throw IndexError("offset + count outside the indices: " + std::to_string(offset) + " + " +
                         std::to_string(count) + " > " + std::to_string(indices.size()));
    }
    if (count > buffer->capacity())
    {
        throw ArgumentError("count can't be > capacity: " + std::to_string(count) + " > " +
                            std::to_string(buffer->capacity()));
    }
    // Restores the full limit, so a longer list can follow a shorter one.
    buffer->clear();
    buffer->put(indices, offset, count);
    buffer->flip();
    prepareUpload();
}

void IndexClientCopy::prepareUpload()
{
    byteBuffer->limit(buffer->limit() * 2);
    byteBuffer->position(0);
}

void IndexClientCopy::release()
{
    if (released)
    {
        return;
    }
    // Set before the memory is freed, so a failed attempt isn't repeated by the destructor.
    released = true;
    if (unsafeMemory)
    {
        BufferUtils::disposeUnsafeByteBuffer(*byteBuffer);
    }
}

} // namespace zid::detail
