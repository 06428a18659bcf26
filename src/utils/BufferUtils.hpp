#pragma once

// Class-wide toolbox for blocks of native memory handed to GL and audio calls.
//
// Plain buffers (newByteBuffer, newFloatBuffer, newIntBuffer) are zeroed and own their memory,
// which goes away with the last shared_ptr to the buffer or one of its views. Unsafe byte buffers
// (newUnsafeByteBuffer) take uninitialised memory from the native library and must be released
// with disposeUnsafeByteBuffer; until then each stands in a class-wide list, which also keeps the
// buffer object alive, so that releasing one twice, or releasing a buffer that did not come from
// here, is caught before anything is freed. After disposal the buffer and its views raise
// StateError on use instead of touching the freed memory.
//
// The native operations (allocation, freeing, the float copy) go through NativeOps: they need the
// native library loaded (ZidNativesLoader::load) or bound statically, else they raise
// ZidRuntimeException.
//
// Threads: the list has a lock of its own, held only while an entry is appended or removed;
// allocation and freeing happen outside it. A buffer itself is used by one thread at a time.

#include "utils/Buffers.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zid
{

class BufferUtils
{
public:
    BufferUtils() = delete;

    // numBytes zero bytes. Throws ArgumentError for a negative count.
    static std::shared_ptr<ByteBuffer> newByteBuffer(int32_t numBytes);
    // numFloats zero floats over a block of numFloats x 4 bytes. Throws ArgumentError
    // for a negative count.
    static std::shared_ptr<FloatBuffer> newFloatBuffer(int32_t numFloats);
    // numInts zero integers over a block of numInts x 4 bytes. Throws ArgumentError for
    // a negative count.
    static std::shared_ptr<IntBuffer> newIntBuffer(int32_t numInts);

    // numBytes of uninitialised native memory, recorded among the unsafe buffers. Throws
    // ArgumentError for a negative count, ZidRuntimeException when the native library
    // is not loaded or its allocation fails.
    static std::shared_ptr<ByteBuffer> newUnsafeByteBuffer(int32_t numBytes);
    // Removes this very buffer from the unsafe buffers and frees its memory. Throws
    // ArgumentError "buffer not allocated with newUnsafeByteBuffer or already disposed",
    // freeing nothing, when it is not there.
    static void disposeUnsafeByteBuffer(const ByteBuffer& buffer);
    // The unsafe buffers not yet disposed, in the order made (a copy taken under the lock).
    static std::vector<std::shared_ptr<ByteBuffer>> getUnsafeBuffers();

    // Copies numFloats floats of src from element offset to byte 0 of dst, then sets dst's limit to
    // numFloats x 4 and its position to 0, ready for an upload. Throws, with dst unchanged:
    // ArgumentError when numFloats x 4 exceeds dst's capacity or numFloats is negative
    // (the limit's error); IndexError when [offset, offset + numFloats) lies outside
    // src.
    static void copy(std::span<const float> src, ByteBuffer& dst, int32_t numFloats, int32_t offset);

private:
    // The native operations, reached through NativeOps.
    static std::shared_ptr<ByteBuffer> newDisposableByteBuffer(int32_t numBytes);
    static void freeMemory(const ByteBuffer& buffer);
    static void copyNative(std::span<const float> src, ByteBuffer& dst, int32_t numFloats, int32_t offset);
};

} // namespace zid
