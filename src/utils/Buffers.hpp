#pragma once

// Typed views of contiguous native memory, for GL and audio calls that read and write raw blocks.
//
// A buffer has a capacity, a position and a limit, all counted in its elements (bytes for a
// ByteBuffer, 32-bit floats for a FloatBuffer, ...), with 0 <= position <= limit <= capacity at
// all times. A new buffer has position 0 and limit = capacity. Multi-byte elements are stored in
// the machine's native byte order; no buffer here swaps bytes.
//
// Shape in C++: buffers are reference objects whose identity matters (the engine's list of live
// unsafe buffers finds them by address), so they are neither copyable nor movable. Buffers that are
// handed around go through std::shared_ptr (ByteBuffer::allocate, BufferUtils); a scratch buffer
// that one object keeps for itself is built in place over a block of its own. The memory sits in
// one shared block: a byte buffer and every view made from it (asFloatBuffer, ...) hold the block,
// so owned memory lives until the last of them goes away. A block either owns its memory (zeroed at
// creation, freed with the block) or refers to memory owned elsewhere (native memory made by the
// native library, freed only through BufferUtils::disposeUnsafeByteBuffer). Once such memory has
// been released the block is marked so, and every later access through the buffer or any of its
// views raises StateError instead of touching freed memory.
//
// Checks: every element access and bulk copy is checked against the buffer's limit or capacity
// and raises IndexError before any memory is touched; position and limit setters
// raise ArgumentError and leave the buffer unchanged. Nothing reads or writes outside
// the block.
//
// Threads: no lock; a buffer (and its views) is used by one thread at a time.

#include "utils/Errors.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace zid
{

enum class ByteOrder
{
    LITTLE_ENDIAN_,
    BIG_ENDIAN_,
};

// The byte order of the machine the program runs on.
constexpr ByteOrder nativeByteOrder() noexcept
{
    return std::endian::native == std::endian::little ? ByteOrder::LITTLE_ENDIAN_ : ByteOrder::BIG_ENDIAN_;
}

namespace detail
{

// The memory shared by a byte buffer and its views.
class BufferBlock
{
public:
    // `size` zeroed bytes owned by the block. Throws std::bad_alloc.
    explicit BufferBlock(size_t size);
    // `size` bytes at `address`, owned elsewhere; the block never frees them.
    BufferBlock(void* address, size_t size) noexcept;
    ~BufferBlock();
    BufferBlock(const BufferBlock&) = delete;
    BufferBlock& operator=(const BufferBlock&) = delete;

    std::byte* data() const noexcept { return data_; }
    size_t size() const noexcept { return size_; }
    bool ownsMemory() const noexcept { return owned; }
    // Whether the memory has been released (see markReleased).
    bool isReleased() const noexcept { return released; }
    // Records that memory owned elsewhere has been freed: later accesses raise instead of reading.
    void markReleased() noexcept { released = true; }

private:
    std::byte* data_ = nullptr;
    size_t size_ = 0;
    bool owned = false;
    bool released = false;
};

// StateError "Buffer memory has been released".
[[noreturn]] void throwBufferReleased();
// IndexError: name + " can't be " + relation + " " + boundName + ": " + value +
// " " + relation + " " + bound, e.g. "index can't be >= limit: 4 >= 4".
[[noreturn]] void throwIndexError(const char* name, int64_t value, const char* relation,
                                  const char* boundName, int64_t bound);
// IndexError name + " can't be < 0: " + value.
[[noreturn]] void throwNegativeIndex(const char* name, int64_t value);
// IndexError for [offset, offset + length) outside an array of arrayLength elements.
[[noreturn]] void throwArrayRange(int64_t offset, int64_t length, size_t arrayLength);

} // namespace detail

// Position, limit and capacity of a view; the typed accessors live in TypedBuffer.
class Buffer
{
public:
    virtual ~Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    int32_t capacity() const noexcept { return capacity_; }
    int32_t position() const noexcept { return position_; }
    int32_t limit() const noexcept { return limit_; }
    // Elements between the position and the limit.
    int32_t remaining() const noexcept { return limit_ - position_; }
    bool hasRemaining() const noexcept { return position_ < limit_; }
    // Bytes per element: 1, 2, 4 or 8.
    int32_t elementSize() const noexcept { return elementSize_; }
    ByteOrder order() const noexcept { return nativeByteOrder(); }

    // Throws ArgumentError, leaving the buffer unchanged, unless 0 <= newPosition <= limit.
    Buffer& position(int32_t newPosition);
    // Moves the position down to the new limit when it was beyond it. Throws
    // ArgumentError, leaving the buffer unchanged, unless 0 <= newLimit <= capacity.
    Buffer& limit(int32_t newLimit);
    // Position 0, limit = capacity; the contents stay.
    Buffer& clear() noexcept;
    // Limit = position, then position 0: ready to read what was just written.
    Buffer& flip() noexcept;
    // Position 0; the limit stays.
    Buffer& rewind() noexcept;

    // The address of element 0 and of the element at the position, for native calls that take a
    // block (read remaining() elements from positionAddress()). Throws StateError once
    // the memory has been released.
    void* address() const;
    void* positionAddress() const;

    // The block this buffer views (shared with the buffer it was made from and its other views).
    const std::shared_ptr<detail::BufferBlock>& block() const noexcept { return block_; }

protected:
    // A view of `capacity` elements of `elementSize` bytes, starting `byteOffset` bytes into the
    // block; the caller guarantees that the view lies inside the block.
    Buffer(std::shared_ptr<detail::BufferBlock> memory, size_t byteOffset, int32_t elementCount,
           int32_t bytesPerElement);

    std::byte* base() const
    {
        if (block_->isReleased())
        {
            detail::throwBufferReleased();
        }
        return base_;
    }

    std::shared_ptr<detail::BufferBlock> block_;
    std::byte* base_;
    int32_t capacity_;
    int32_t position_ = 0;
    int32_t limit_;
    int32_t elementSize_;
};

// A buffer of elements of type T (uint8_t, int16_t, int32_t, float, double), read and written
// with memcpy, so views need no alignment.
template <typename T> class TypedBuffer : public Buffer
{
public:
    // The element at the position; the position moves on by one. Throws IndexError
    // when position == limit.
    T get()
    {
        if (position_ >= limit_)
        {
            detail::throwIndexError("position", position_, ">=", "limit", limit_);
        }
        return load(position_++);
    }
    // The element at `index`. Throws IndexError unless 0 <= index < limit.
    T get(int32_t index) const
    {
        checkIndex(index);
        return load(index);
    }
    // Writes at the position and moves it on by one. Throws IndexError when
    // position == limit.
    TypedBuffer& put(T value)
    {
        if (position_ >= limit_)
        {
            detail::throwIndexError("position", position_, ">=", "limit", limit_);
        }
        store(position_++, value);
        return *this;
    }
    // Writes at `index`; the position stays. Throws IndexError unless
    // 0 <= index < limit.
    TypedBuffer& put(int32_t index, T value)
    {
        checkIndex(index);
        store(index, value);
        return *this;
    }

    // Copies dst[offset, offset + length) from the position on; the position moves on by length.
    // Throws IndexError, with nothing copied, when the range lies outside dst or
    // length > remaining.
    TypedBuffer& get(std::span<T> dst, int32_t offset, int32_t length)
    {
        checkBulk(offset, length, dst.size());
        if (length > 0) // an empty span may have a null data pointer, which memcpy must not see
        {
            std::memcpy(dst.data() + offset, base() + byteOffsetOf(position_), byteCount(length));
        }
        position_ += length;
        return *this;
    }
    TypedBuffer& get(std::span<T> dst) { return get(dst, 0, lengthOf(dst.size())); }

    // Copies src[offset, offset + length) to the position on; the position moves on by length.
    // Throws IndexError, with nothing copied, when the range lies outside src or
    // length > remaining.
    TypedBuffer& put(std::span<const T> src, int32_t offset, int32_t length)
    {
        checkBulk(offset, length, src.size());
        if (length > 0)
        {
            std::memcpy(base() + byteOffsetOf(position_), src.data() + offset, byteCount(length));
        }
        position_ += length;
        return *this;
    }
    TypedBuffer& put(std::span<const T> src) { return put(src, 0, lengthOf(src.size())); }

    // The typed address of element 0, for native calls; a view made at an odd byte position may be
    // unaligned, so read through get rather than through this pointer. Throws StateError
    // once the memory has been released.
    T* data() const { return reinterpret_cast<T*>(base()); }

protected:
    using Buffer::Buffer;

private:
    static size_t byteOffsetOf(int32_t index) noexcept { return static_cast<size_t>(index) * sizeof(T); }
    static size_t byteCount(int32_t length) noexcept { return static_cast<size_t>(length) * sizeof(T); }

    // Array lengths beyond int32_t can never fit a buffer; clamp so the range check reports them.
    static int32_t lengthOf(size_t size) noexcept
    {
        return size > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(size);
    }

    T load(int32_t index) const
    {
        T value;
        std::memcpy(&value, base() + byteOffsetOf(index), sizeof(T));
        return value;
    }
    void store(int32_t index, T value) { std::memcpy(base() + byteOffsetOf(index), &value, sizeof(T)); }

    void checkIndex(int32_t index) const
    {
        if (index < 0)
        {
            detail::throwNegativeIndex("index", index);
        }
        if (index >= limit_)
        {
            detail::throwIndexError("index", index, ">=", "limit", limit_);
        }
    }

    void checkBulk(int32_t offset, int32_t length, size_t arrayLength) const
    {
        if (offset < 0)
        {
            detail::throwNegativeIndex("offset", offset);
        }
        if (length < 0)
        {
            detail::throwNegativeIndex("length", length);
        }
        if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) > arrayLength)
        {
            detail::throwArrayRange(offset, length, arrayLength);
        }
        if (length > remaining())
        {
            detail::throwIndexError("length", length, ">", "remaining", remaining());
        }
    }
};

class ShortBuffer;
class IntBuffer;
class FloatBuffer;
class DoubleBuffer;

// Bytes. Plain byte buffers own their zeroed memory; byte buffers over native memory do not.
class ByteBuffer final : public TypedBuffer<uint8_t>
{
public:
    // `numBytes` zeroed bytes owned by the buffer's block. Throws ArgumentError for a
    // negative capacity, std::bad_alloc when memory runs out.
    static std::shared_ptr<ByteBuffer> allocate(int32_t numBytes);
    // A view of `numBytes` bytes at `address`, which the caller owns and keeps alive for as long as
    // the buffer is used (native memory, mapped memory). Throws ArgumentError for a
    // negative capacity or a null address with a capacity above 0.
    static std::shared_ptr<ByteBuffer> wrapUnowned(void* address, int32_t numBytes);

    // Only the native order is supported: any other throws UnsupportedOperationError.
    ByteBuffer& order(ByteOrder newOrder);
    using Buffer::order;

    // Views that share this buffer's block, starting at its position and covering its remaining
    // bytes (rounded down to whole elements); their position is 0 and their limit their capacity.
    // Changes through either side show in the other. Throws StateError once the memory
    // has been released.
    std::shared_ptr<ShortBuffer> asShortBuffer() const;
    std::shared_ptr<IntBuffer> asIntBuffer() const;
    std::shared_ptr<FloatBuffer> asFloatBuffer() const;
    std::shared_ptr<DoubleBuffer> asDoubleBuffer() const;

    // Public for std::make_shared and scratch buffers built in place; otherwise use the factories above.
    ByteBuffer(std::shared_ptr<detail::BufferBlock> memory, size_t byteOffset, int32_t elementCount);
};

class ShortBuffer final : public TypedBuffer<int16_t>
{
public:
    // Public for std::make_shared; views come from ByteBuffer::asShortBuffer.
    ShortBuffer(std::shared_ptr<detail::BufferBlock> memory, size_t byteOffset, int32_t elementCount);
};

class IntBuffer final : public TypedBuffer<int32_t>
{
public:
    // Public for std::make_shared and scratch buffers built in place; otherwise use
    // BufferUtils::newIntBuffer or ByteBuffer::asIntBuffer.
    IntBuffer(std::shared_ptr<detail::BufferBlock> memory, size_t byteOffset, int32_t elementCount);
};

class FloatBuffer final : public TypedBuffer<float>
{
public:
    // Public for std::make_shared and scratch buffers built in place; otherwise use
    // BufferUtils::newFloatBuffer or ByteBuffer::asFloatBuffer.
    FloatBuffer(std::shared_ptr<detail::BufferBlock> memory, size_t byteOffset, int32_t elementCount);
};

class DoubleBuffer final : public TypedBuffer<double>
{
public:
    // Public for std::make_shared; views come from ByteBuffer::asDoubleBuffer.
    DoubleBuffer(std::shared_ptr<detail::BufferBlock> memory, size_t byteOffset, int32_t elementCount);
};

} // namespace zid
