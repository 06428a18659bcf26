/*
 * Feeds vertex attributes to a shader straight from client memory. setVertices fills the client
 * copy, and bind then gives GL an address inside it for each attribute the shader has, so the copy
 * must stay in place until the draw has read it. unbind switches the attributes off again by name.
 * After dispose, bind throws before it touches either buffer view.
 */
#include "graphics/glutils/VertexArray.hpp"

#include "graphics/GL20.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "utils/Errors.hpp"

namespace zid
{

VertexArray::VertexArray(int32_t numVertices, const VertexAttributes& attributes)
    : data(attributes, numVertices, true)
{
}

int32_t VertexArray::getNumMaxVertices() const
{
    return data.byteBuffer->capacity() / data.attributes.vertexSize;
}

void VertexArray::setVertices(std::span<const float> vertices, int32_t offset, int32_t count)
{
    data.set(vertices, offset, count);
}

void VertexArray::bind(ShaderProgram& shader)
{
    if (data.released)
    {
        throw StateError("VertexArray cannot be used after it has been disposed.");
    }
    ByteBuffer& bytes = *data.byteBuffer;
    FloatBuffer& floats = *data.buffer;
    const VertexAttributes& attributes = data.attributes;
    const int32_t floatsSet = floats.limit();
    // The pointers are taken at the call, so each attribute positions a view at its first byte
    // (over the whole capacity) and the views are put back to their upload state afterwards.
    bytes.limit(bytes.capacity());
    floats.limit(floats.capacity());
    for (int32_t i = 0; i < attributes.size(); ++i)
    {
        const VertexAttribute& attribute = attributes.get(i);
        const int32_t location = shader.getAttributeLocation(attribute.alias);
        // A negative location means the shader has no attribute of that name; skipping it lets one
        // layout serve shaders that read fewer attributes.
        if (location < 0)
        {
            continue;
        }
        shader.enableVertexAttribute(location);
        // The float view counts in floats, so byte offset 12 becomes position 3; other types or
        // unaligned offsets use the byte view at the plain byte offset.
        if (attribute.type == GL20::GL_FLOAT && attribute.offset % 4 == 0)
        {
            floats.position(attribute.offset / 4);
            shader.setVertexAttribute(location, attribute.numComponents, attribute.type, attribute.normalized,
                                      attributes.vertexSize, floats);
        }
        else
        {
            bytes.position(attribute.offset);
            shader.setVertexAttribute(location, attribute.numComponents, attribute.type, attribute.normalized,
                                      attributes.vertexSize, bytes);
        }
    }
    floats.position(0);
    // Brings back the count of floats set, which getBuffer's callers read from the limit.
    floats.limit(floatsSet);
    data.prepareUpload();
}

void VertexArray::unbind(ShaderProgram& shader)
{
    detail::disableAttributesByName(data.attributes, shader);
}

} // namespace zid
