#pragma once

// The index store of a mesh: unsigned 16-bit indices (held as int16_t, read by GL as
// GL_UNSIGNED_SHORT) in a client copy and, for the buffer kinds, a GL element buffer that receives
// it. Stores are held by their mesh through a pointer: neither copied nor moved. dispose() is
// idempotent; destructors make no GL call. Main thread only.

#include "utils/Buffers.hpp"
#include "utils/Disposable.hpp"

#include <cstdint>
#include <memory>
#include <span>

namespace zid
{

class IndexData : public Disposable
{
public:
    IndexData() = default;
    ~IndexData() override = default;
    IndexData(const IndexData&) = delete;
    IndexData& operator=(const IndexData&) = delete;

    // Indices set; 0 for a store made with no capacity.
    virtual int32_t getNumIndices() const = 0;
    virtual int32_t getNumMaxIndices() const = 0;
    // Replaces the contents with `count` values of `indices` from index `offset`. Throws
    // ArgumentError when count exceeds the capacity, IndexError when the
    // range lies outside `indices`; the previous contents stay then.
    virtual void setIndices(std::span<const int16_t> indices, int32_t offset, int32_t count) = 0;
    // The client copy; its limit is the number of values set. `forWriting` marks a buffer kind
    // dirty, so the next bind uploads again.
    virtual ShortBuffer& getBuffer(bool forWriting) = 0;
    virtual void bind() = 0;
    virtual void unbind() = 0;
};

namespace detail
{

// The client copy shared by the index kinds.
struct IndexClientCopy
{
    // `unsafe`: memory from BufferUtils::newUnsafeByteBuffer (freed at release), else a plain
    // zeroed buffer. `empty` stores get room for one index.
    IndexClientCopy(int32_t maxIndices, bool unsafe, bool emptyRule);
    ~IndexClientCopy();
    IndexClientCopy(const IndexClientCopy&) = delete;
    IndexClientCopy& operator=(const IndexClientCopy&) = delete;

    void set(std::span<const int16_t> indices, int32_t offset, int32_t count);
    // Byte position 0 and byte limit 2 x the values set.
    void prepareUpload();
    void release();

    std::shared_ptr<ByteBuffer> byteBuffer;
    std::shared_ptr<ShortBuffer> buffer;
    bool empty = false;
    bool unsafeMemory;
    bool released = false;
};

} // namespace detail

} // namespace zid
