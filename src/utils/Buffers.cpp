/*
 * Implements typed windows onto shared blocks of memory. A BufferBlock holds the bytes, and each
 * Buffer adds a base address, a capacity, a limit and a position counted in its own elements.
 * Views made from a ByteBuffer share its block through a shared_ptr but move their position and
 * limit independently, so the block lasts until its last user is gone.
 */
#include "utils/Buffers.hpp"

#include <cstdlib>
#include <new>
#include <string>
#include <utility>

namespace zid
{
namespace detail
{

BufferBlock::BufferBlock(size_t size) : size_(size), owned(true)
{
    // calloc gives zeroed memory aligned for any element type; one byte at least, so that an empty
    // block still has a distinct address.
    data_ = static_cast<std::byte*>(std::calloc(size > 0 ? size : 1, 1));
    if (data_ == nullptr)
    {
        throw std::bad_alloc();
    }
}

// Takes memory allocated elsewhere and, unlike the constructor above, does not set owned.
BufferBlock::BufferBlock(void* address, size_t size) noexcept
    : data_(static_cast<std::byte*>(address)), size_(size)
{
}

BufferBlock::~BufferBlock()
{
    // Only calloc's memory may go to std::free; native memory goes back through
    // BufferUtils::freeMemory instead.
    if (owned)
    {
        std::free(data_);
    }
}

void throwBufferReleased()
{
    throw StateError("Buffer memory has been released");
}

// For example ("index", 5, ">", "limit", 4) gives "index can't be > limit: 5 > 4".
void throwIndexError(const char* name, int64_t value, const char* relation, const char* boundName,
                     int64_t bound)
{
    throw IndexError(std::string(name) + " can't be " + relation + " " + boundName + ": " +
                     std::to_string(value) + " " + relation + " " + std::to_string(bound));
}

void throwNegativeIndex(const char* name, int64_t value)
{
    throw IndexError(std::string(name) + " can't be < 0: " + std::to_string(value));
}

void throwArrayRange(int64_t offset, int64_t length, size_t arrayLength)
{
    throw IndexError("offset + length can't be > array length: " + std::to_string(offset) + " + " +
                     std::to_string(length) + " > " + std::to_string(arrayLength));
}

} // namespace detail

namespace
{

// Same wording as detail::throwNegativeIndex, but an ArgumentError: used for positions, limits and
// capacities.
[[noreturn]] void throwNegativeArgument(const char* name, int32_t value)
{
    throw ArgumentError(std::string(name) + " can't be < 0: " + std::to_string(value));
}

} // namespace

// base_ reads block_, not the moved-from memory, so block_ must stay declared before base_ in the
// class. byteOffset is in bytes and elementCount in elements; neither is checked against the
// block's size here.
Buffer::Buffer(std::shared_ptr<detail::BufferBlock> memory, size_t byteOffset, int32_t elementCount,
               int32_t bytesPerElement)
    : block_(std::move(memory)), base_(block_->data() + byteOffset), capacity_(elementCount),
      limit_(elementCount), elementSize_(bytesPerElement)
{
}

Buffer& Buffer::position(int32_t newPosition)
{
    if (newPosition < 0)
    {
        throwNegativeArgument("position", newPosition);
    }
    // A position equal to the limit is allowed. This test and those in limit() keep 0 <= position
    // <= limit <= capacity.
    if (newPosition > limit_)
    {
        throw ArgumentError("position can't be > limit: " + std::to_string(newPosition) + " > " +
                            std::to_string(limit_));
    }
    position_ = newPosition;
    return *this;
}

Buffer& Buffer::limit(int32_t newLimit)
{
    if (newLimit < 0)
    {
        throwNegativeArgument("limit", newLimit);
    }
    if (newLimit > capacity_)
    {
        throw ArgumentError("limit can't be > capacity: " + std::to_string(newLimit) + " > " +
                            std::to_string(capacity_));
    }
    limit_ = newLimit;
    // Pulls the position back so it never passes the limit: at position 8, limit(5) leaves both at
    // 5.
    if (position_ > newLimit)
    {
        position_ = newLimit;
    }
    return *this;
}

// Resets only the two markers; the bytes stay as they are.
Buffer& Buffer::clear() noexcept
{
    position_ = 0;
    limit_ = capacity_;
    return *this;
}

Buffer& Buffer::flip() noexcept
{
    // The limit must take the old position before that is zeroed. After writing 6 of 10 elements,
    // limit becomes 6 and position 0; a second flip at once would leave the limit at 0.
    limit_ = position_;
    position_ = 0;
    return *this;
}

Buffer& Buffer::rewind() noexcept
{
    position_ = 0;
    return *this;
}

void* Buffer::address() const
{
    return base();
}

// The position is scaled to bytes: position 3 in a FloatBuffer lies 12 bytes past the base.
// address() ignores the position.
void* Buffer::positionAddress() const
{
    return base() + static_cast<size_t>(position_) * static_cast<size_t>(elementSize_);
}

ByteBuffer::ByteBuffer(std::shared_ptr<detail::BufferBlock> memory, size_t byteOffset, int32_t elementCount)
    : TypedBuffer(std::move(memory), byteOffset, elementCount, 1)
{
}

std::shared_ptr<ByteBuffer> ByteBuffer::allocate(int32_t numBytes)
{
    if (numBytes < 0)
    {
        throwNegativeArgument("capacity", numBytes);
    }
    auto memory = std::make_shared<detail::BufferBlock>(static_cast<size_t>(numBytes));
    return std::make_shared<ByteBuffer>(std::move(memory), 0, numBytes);
}

std::shared_ptr<ByteBuffer> ByteBuffer::wrapUnowned(void* address, int32_t numBytes)
{
    if (numBytes < 0)
    {
        throwNegativeArgument("capacity", numBytes);
    }
    // A null address is accepted only together with a size of 0.
    if (address == nullptr && numBytes > 0)
    {
        throw ArgumentError("address can't be null");
    }
    auto memory = std::make_shared<detail::BufferBlock>(address, static_cast<size_t>(numBytes));
    return std::make_shared<ByteBuffer>(std::move(memory), 0, numBytes);
}

// Stores nothing: the native order is accepted as a no-op and a different one throws.
ByteBuffer& ByteBuffer::order(ByteOrder newOrder)
{
    if (newOrder != nativeByteOrder())
    {
        throw UnsupportedOperationError("Only the native byte order is supported");
    }
    return *this;
}

namespace
{

template <typename View> std::shared_ptr<View> makeView(const ByteBuffer& bytes, size_t elementSize)
{
    // positionAddress checks that the memory is still there.
    const auto* start = static_cast<const std::byte*>(bytes.positionAddress());
    // Measured from the block's start, not from this buffer's base, because the Buffer constructor
    // adds it to the block's address.
    const size_t byteOffset = static_cast<size_t>(start - bytes.block()->data());
    // Rounds down: 10 remaining bytes make a view of 2 floats, and the last 2 bytes fall outside
    // it.
    const auto count = static_cast<int32_t>(static_cast<size_t>(bytes.remaining()) / elementSize);
    return std::make_shared<View>(bytes.block(), byteOffset, count);
}

} // namespace

// Like the other conversions, starts at the current position; moving this buffer's position later
// does not move the view. The size given must equal the one the view's constructor passes to
// TypedBuffer.
std::shared_ptr<ShortBuffer> ByteBuffer::asShortBuffer() const
{
    return makeView<ShortBuffer>(*this, 2);
}

std::shared_ptr<IntBuffer> ByteBuffer::asIntBuffer() const
{
    return makeView<IntBuffer>(*this, 4);
}

std::shared_ptr<FloatBuffer> ByteBuffer::asFloatBuffer() const
{
    return makeView<FloatBuffer>(*this, 4);
}

std::shared_ptr<DoubleBuffer> ByteBuffer::asDoubleBuffer() const
{
    return makeView<DoubleBuffer>(*this, 8);
}

ShortBuffer::ShortBuffer(std::shared_ptr<detail::BufferBlock> memory, size_t byteOffset, int32_t elementCount)
    : TypedBuffer(std::move(memory), byteOffset, elementCount, 2)
{
}

IntBuffer::IntBuffer(std::shared_ptr<detail::BufferBlock> memory, size_t byteOffset, int32_t elementCount)
    : TypedBuffer(std::move(memory), byteOffset, elementCount, 4)
{
}

FloatBuffer::FloatBuffer(std::shared_ptr<detail::BufferBlock> memory, size_t byteOffset, int32_t elementCount)
    : TypedBuffer(std::move(memory), byteOffset, elementCount, 4)
{
}

DoubleBuffer::DoubleBuffer(std::shared_ptr<detail::BufferBlock> memory, size_t byteOffset,
                           int32_t elementCount)
    : TypedBuffer(std::move(memory), byteOffset, elementCount, 8)
{
}

} // namespace zid
