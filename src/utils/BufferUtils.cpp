/*
 * Allocates memory for native calls, wraps it as typed buffers and copies floats into it. Plain
 * buffers get a BufferBlock that frees itself, while unsafe byte buffers use memory from NativeOps
 * that must be given back by hand. For that reason newUnsafeByteBuffer records each one in a
 * mutex-guarded list, and disposeUnsafeByteBuffer frees only what it finds and removes there.
 */
#include "utils/BufferUtils.hpp"

#include "utils/Array.hpp"
#include "utils/Errors.hpp"
#include "utils/NativeOps.hpp"

#include <mutex>
#include <string>
#include <utility>

namespace zid
{
namespace
{

struct UnsafeBuffers
{
    std::mutex lock;
    // Ordered, default capacity; holding the shared_ptr keeps each listed buffer's address unique
    // until it is disposed.
    Array<std::shared_ptr<ByteBuffer>> list;
};

UnsafeBuffers& unsafeBuffers()
{
    static UnsafeBuffers instance;
    return instance;
}

[[noreturn]] void throwNegativeCount(const char* name, int32_t value)
{
    throw ArgumentError(std::string(name) + " can't be < 0: " + std::to_string(value));
}

// A zeroed block of count elements of elementSize bytes, viewed as a View.
template <typename View>
std::shared_ptr<View> newPlainBuffer(const char* name, int32_t count, size_t elementSize)
{
    if (count < 0)
    {
        throwNegativeCount(name, count);
    }
    // Widened to size_t before multiplying: 600,000,000 floats need 2,400,000,000 bytes, more than
    // an int32_t holds.
    auto memory = std::make_shared<detail::BufferBlock>(static_cast<size_t>(count) * elementSize);
    return std::make_shared<View>(std::move(memory), 0, count);
}

} // namespace

std::shared_ptr<ByteBuffer> BufferUtils::newByteBuffer(int32_t numBytes)
{
    return newPlainBuffer<ByteBuffer>("numBytes", numBytes, 1);
}

std::shared_ptr<FloatBuffer> BufferUtils::newFloatBuffer(int32_t numFloats)
{
    return newPlainBuffer<FloatBuffer>("numFloats", numFloats, 4);
}

std::shared_ptr<IntBuffer> BufferUtils::newIntBuffer(int32_t numInts)
{
    return newPlainBuffer<IntBuffer>("numInts", numInts, 4);
}

std::shared_ptr<ByteBuffer> BufferUtils::newDisposableByteBuffer(int32_t numBytes)
{
    void* memory = NativeOps::get().newDisposableByteBuffer(numBytes);
    if (memory == nullptr)
    {
        throw ZidRuntimeException("Couldn't allocate " + std::to_string(numBytes) +
                                  " bytes of native memory");
    }
    try
    {
        // wrapUnowned can throw, for instance when its own small allocations fail, and the block
        // it makes does not free this memory, so the catch gives it back.
        return ByteBuffer::wrapUnowned(memory, numBytes);
    }
    catch (...)
    {
        NativeOps::get().freeMemory(memory);
        throw;
    }
}

void BufferUtils::freeMemory(const ByteBuffer& buffer)
{
    // The block's first byte, whatever the buffer's position.
    NativeOps::get().freeMemory(buffer.block()->data());
}

// The span's length is not passed on, so the ranges must already be checked, as copy() does.
// offset counts floats, not bytes.
void BufferUtils::copyNative(std::span<const float> src, ByteBuffer& dst, int32_t numFloats, int32_t offset)
{
    NativeOps::get().copyFloats(src.data(), offset, dst.address(), numFloats);
}

std::shared_ptr<ByteBuffer> BufferUtils::newUnsafeByteBuffer(int32_t numBytes)
{
    if (numBytes < 0)
    {
        throwNegativeCount("numBytes", numBytes);
    }
    std::shared_ptr<ByteBuffer> buffer = newDisposableByteBuffer(numBytes);
    buffer->order(nativeByteOrder());
    UnsafeBuffers& unsafe = unsafeBuffers();
    try
    {
        // If the entry can't be added, the caller never receives the buffer and could not dispose
        // of it, so the catch frees the memory directly.
        const std::lock_guard<std::mutex> guard(unsafe.lock);
        unsafe.list.add(buffer);
    }
    catch (...)
    {
        freeMemory(*buffer);
        throw;
    }
    return buffer;
}

void BufferUtils::disposeUnsafeByteBuffer(const ByteBuffer& buffer)
{
    // Declared outside the locked scope because it takes over the list's reference, possibly the
    // last one, and must keep the buffer alive until its memory is freed.
    std::shared_ptr<ByteBuffer> removed;
    {
        UnsafeBuffers& unsafe = unsafeBuffers();
        const std::lock_guard<std::mutex> guard(unsafe.lock);
        for (int32_t i = 0; i < unsafe.list.size; ++i)
        {
            // Matched by object identity: a view or a second wrapper over the same memory is not
            // found.
            if (unsafe.list.items[i].get() == &buffer)
            {
                removed = unsafe.list.removeIndex(i);
                break;
            }
        }
    }
    if (removed == nullptr)
    {
        throw ArgumentError("buffer not allocated with newUnsafeByteBuffer or already disposed");
    }
    // Mark first: from here on the buffer and its views raise instead of reaching freed memory.
    removed->block()->markReleased();
    freeMemory(*removed);
}

std::vector<std::shared_ptr<ByteBuffer>> BufferUtils::getUnsafeBuffers()
{
    UnsafeBuffers& unsafe = unsafeBuffers();
    const std::lock_guard<std::mutex> guard(unsafe.lock);
    return std::vector<std::shared_ptr<ByteBuffer>>(unsafe.list.items, unsafe.list.items + unsafe.list.size);
}

void BufferUtils::copy(std::span<const float> src, ByteBuffer& dst, int32_t numFloats, int32_t offset)
{
    // 64-bit, since numFloats x 4 can exceed int32_t; the capacity test below makes the later cast
    // back lossless.
    const int64_t numBytes = static_cast<int64_t>(numFloats) * 4;
    if (numFloats < 0)
    {
        throw ArgumentError("limit can't be < 0: " + std::to_string(numBytes));
    }
    if (numBytes > dst.capacity())
    {
        throw ArgumentError("limit can't be > capacity: " + std::to_string(numBytes) + " > " +
                            std::to_string(dst.capacity()));
    }
    if (offset < 0)
    {
        detail::throwNegativeIndex("offset", offset);
    }
    // Both values are known to be non-negative here, and the 64-bit sum can't wrap. With 6 floats
    // in src, offset 3 and numFloats 4 give 7 > 6 and throw, while numFloats 3 just fits.
    if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(numFloats) > src.size())
    {
        detail::throwArrayRange(offset, numFloats, src.size());
    }
    // The address check (released memory) also comes before any change.
    dst.address();
    dst.limit(static_cast<int32_t>(numBytes));
    copyNative(src, dst, numFloats, offset);
    dst.position(0);
}

} // namespace zid
