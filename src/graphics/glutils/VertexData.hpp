#pragma once

// The vertex store of a mesh: a client copy of the interleaved vertices, laid out by a
// VertexAttributes set, and (for the buffer kinds) a GL buffer that receives it. Binding a store
// with a shader points the shader's attributes at the store's data.
//
// Stores are held by their mesh through a pointer: they are neither copied nor moved. dispose()
// is idempotent; destructors make no GL call (the context may be gone) and only give back the
// client copy of a store that was never disposed. Main thread only.

#include "graphics/glutils/VertexAttributes.hpp"
#include "utils/Buffers.hpp"
#include "utils/Disposable.hpp"

#include <cstdint>
#include <memory>
#include <span>

namespace zid
{

class GL20;
class ShaderProgram;

class VertexData : public Disposable
{
public:
    VertexData() = default;
    ~VertexData() override = default;
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Whole vertices set: floats set x 4 / vertexSize.
    virtual int32_t getNumVertices() const = 0;
    virtual const VertexAttributes& getAttributes() const = 0;
    // Replaces the contents with `count` floats of `vertices` from index `offset`. Throws
    // ArgumentError when count x 4 bytes exceed the capacity, IndexError
    // when the range lies outside `vertices`; the store is unchanged then.
    virtual void setVertices(std::span<const float> vertices, int32_t offset, int32_t count) = 0;
    virtual void bind(ShaderProgram& shader) = 0;
    virtual void unbind(ShaderProgram& shader) = 0;
    // Capacity in whole vertices.
    virtual int32_t getNumMaxVertices() const = 0;
};

namespace detail
{

// The client copy shared by the store kinds: native bytes with a float view whose limit is the
// number of floats set.
struct VertexClientCopy
{
    // `unsafe`: memory from BufferUtils::newUnsafeByteBuffer (freed at release), else a plain
    // zeroed buffer that goes with its last reference.
    VertexClientCopy(const VertexAttributes& layout, int32_t numVertices, bool unsafe);
    ~VertexClientCopy();
    VertexClientCopy(const VertexClientCopy&) = delete;
    VertexClientCopy& operator=(const VertexClientCopy&) = delete;

    int32_t numVertices() const noexcept;
    int32_t floatsSet() const noexcept { return buffer->limit(); }
    // BufferUtils::copy, then the float limit follows.
    void set(std::span<const float> vertices, int32_t offset, int32_t count);
    // Byte position 0 and byte limit floats set x 4, ready for an upload.
    void prepareUpload();
    // prepareUpload, then the whole copy into the bound GL_ARRAY_BUFFER by glBufferData with
    // `usage`; returns the bytes sent.
    int32_t uploadWhole(GL20& gl, int32_t usage);
    // Frees unsafe memory once; later calls do nothing.
    void release();

    VertexAttributes attributes;
    std::shared_ptr<ByteBuffer> byteBuffer;
    std::shared_ptr<FloatBuffer> buffer;
    bool unsafeMemory;
    bool released = false;
};

// Enables and points every attribute the shader uses at a byte offset into the bound array
// buffer; attributes without a location are skipped.
void pointAttributesAtBuffer(const VertexAttributes& attributes, ShaderProgram& shader);
// Disables every attribute by name (names the shader lacks are skipped).
void disableAttributesByName(const VertexAttributes& attributes, ShaderProgram& shader);

} // namespace detail

} // namespace zid
