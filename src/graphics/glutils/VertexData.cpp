/*
 * Manages the client side of a vertex store: a byte buffer that GL reads and a float view whose
 * limit records how much has been set. set writes the floats, and uploadWhole carries the float
 * limit over to the bytes before sending them. The two free functions switch a shader's attributes
 * on and off for a given layout.
 */
#include "graphics/glutils/VertexData.hpp"

#include "graphics/GL20.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Errors.hpp"

namespace zid::detail
{

namespace
{
int32_t byteCapacity(const VertexAttributes& layout, int32_t numVertices)
{
    if (numVertices < 0)
    {
        throw ArgumentError("numVertices must be >= 0: " + std::to_string(numVertices));
    }
    // Multiplied in 64 bits so the limit check sees the true size: 32 bytes x 100,000,000 vertices
    // is 3,200,000,000, which throws instead of wrapping.
    const int64_t bytes = static_cast<int64_t>(layout.vertexSize) * numVertices;
    if (bytes > INT32_MAX)
    {
        throw ArgumentError("vertex store too large: " + std::to_string(bytes) + " bytes");
    }
    return static_cast<int32_t>(bytes);
}
} // namespace

VertexClientCopy::VertexClientCopy(const VertexAttributes& layout, int32_t numVertices, bool unsafe)
    : attributes(layout), unsafeMemory(unsafe)
{
    const int32_t bytes = byteCapacity(layout, numVertices);
    byteBuffer = unsafe ? BufferUtils::newUnsafeByteBuffer(bytes) : BufferUtils::newByteBuffer(bytes);
    // The view is taken before the flips, while the whole capacity is still open; flipping then
    // leaves a limit of 0, so a new store holds no vertices.
    buffer = byteBuffer->asFloatBuffer();
    buffer->flip();
    byteBuffer->flip();
}

VertexClientCopy::~VertexClientCopy()
{
    try
    {
        release();
    }
    catch (...) // a destructor must not throw; the memory stays listed among the unsafe buffers
    {
    }
}

int32_t VertexClientCopy::numVertices() const noexcept
{
    // Integer division drops a partial vertex: with 20-byte vertices, 32 floats are 128 bytes and
    // count as 6. An empty layout yields 0 rather than dividing by zero.
    return attributes.vertexSize <= 0 ? 0 : buffer->limit() * 4 / attributes.vertexSize;
}

void VertexClientCopy::set(std::span<const float> vertices, int32_t offset, int32_t count)
{
    // Copies first, so a throw leaves the old float limit in place. Note that count comes before
    // offset here.
    BufferUtils::copy(vertices, *byteBuffer, count, offset);
    buffer->position(0);
    buffer->limit(count);
}

void VertexClientCopy::prepareUpload()
{
    byteBuffer->limit(buffer->limit() * 4);
    byteBuffer->position(0);
}

int32_t VertexClientCopy::uploadWhole(GL20& gl, int32_t usage)
{
    prepareUpload();
    const int32_t bytes = byteBuffer->limit();
    // Sizes the GL buffer to the floats set, not to the capacity: 30 floats send 120 bytes.
    gl.glBufferData(GL20::GL_ARRAY_BUFFER, bytes, byteBuffer.get(), usage);
    return bytes;
}

void VertexClientCopy::release()
{
    if (released)
    {
        return;
    }
    // Set before the memory is freed, so the destructor does not free it again after an explicit
    // release.
    released = true;
    if (unsafeMemory)
    {
        BufferUtils::disposeUnsafeByteBuffer(*byteBuffer);
    }
}

void pointAttributesAtBuffer(const VertexAttributes& attributes, ShaderProgram& shader)
{
    for (int32_t i = 0; i < attributes.size(); ++i)
    {
        const VertexAttribute& attribute = attributes.get(i);
        const int32_t location = shader.getAttributeLocation(attribute.alias);
        if (location < 0)
        {
            continue;
        }
        shader.enableVertexAttribute(location);
        shader.setVertexAttribute(location, attribute.numComponents, attribute.type, attribute.normalized,
                                  attributes.vertexSize, attribute.offset);
    }
}

void disableAttributesByName(const VertexAttributes& attributes, ShaderProgram& shader)
{
    for (int32_t i = 0; i < attributes.size(); ++i)
    {
        shader.disableVertexAttribute(attributes.get(i).alias);
    }
}

} // namespace zid::detail
