/*
 * Keeps interleaved vertices in client memory and sends them to a GL array buffer, at once while
 * the store is bound and otherwise at the next bind. setVertices fills the client copy; bind
 * selects the vertex array object, renews its attribute pointers when the shader's locations have
 * changed, then uploads what is pending. dispose gives back both GL names and the client memory,
 * and a bufferHandle of 0 marks that it has run.
 */
#include "graphics/glutils/VertexBufferObjectWithVAO.hpp"

#include "Zid.hpp"
#include "graphics/GL30.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "utils/Buffers.hpp"
#include "utils/Errors.hpp"

#include <memory>

namespace zid
{

namespace
{
// One name in and out of glGenVertexArrays / glDeleteVertexArrays, shared by every store of this
// kind (main thread only).
IntBuffer& tmpHandle()
{
    static IntBuffer handle(std::make_shared<detail::BufferBlock>(sizeof(int32_t)), 0, 1);
    handle.clear();
    return handle;
}

GL30& gl30()
{
    if (Zid::gl30 == nullptr)
    {
        throw StateError("VertexBufferObjectWithVAO needs the GL 3 entry points.");
    }
    return *Zid::gl30;
}
} // namespace

VertexBufferObjectWithVAO::VertexBufferObjectWithVAO(bool isStatic, int32_t numVertices,
                                                     const VertexAttributes& attributes)
    : data(attributes, numVertices, true), bufferHandle(0),
      usage(isStatic ? GL20::GL_STATIC_DRAW : GL20::GL_DYNAMIC_DRAW)
{
    // Fetched before any GL name is made, so a throw here leaves no GL object behind; data,
    // already built, frees its native memory during unwinding.
    GL30& gl = gl30();
    bufferHandle = gl.glGenBuffer();
    IntBuffer& name = tmpHandle();
    gl.glGenVertexArrays(1, name);
    vaoHandle = name.get(0);
}

int32_t VertexBufferObjectWithVAO::getNumMaxVertices() const
{
    return data.byteBuffer->capacity() / data.attributes.vertexSize;
}

void VertexBufferObjectWithVAO::setVertices(std::span<const float> vertices, int32_t offset, int32_t count)
{
    data.set(vertices, offset, count);
    isDirty_ = true;
    // A bound store can be drawn from without another bind, so its floats go up now; unbound,
    // several calls in a row cost one upload.
    if (isBound_)
    {
        GL20& gl = *Zid::gl;
        gl.glBindBuffer(GL20::GL_ARRAY_BUFFER, bufferHandle);
        data.uploadWhole(gl, usage);
        isDirty_ = false;
    }
}

void VertexBufferObjectWithVAO::bind(ShaderProgram& shader)
{
    if (bufferHandle == 0)
    {
        throw ZidRuntimeException("VertexBufferObjectWithVAO cannot be used after it has been disposed.");
    }
    GL30& gl = gl30();
    gl.glBindVertexArray(vaoHandle);

    const VertexAttributes& attributes = data.attributes;
    const int32_t count = attributes.size();
    bool valid = cachedLocations.size != 0;
    for (int32_t i = 0; valid && i < count; ++i)
    {
        valid = shader.getAttributeLocation(attributes.get(i).alias) == cachedLocations.get(i);
    }
    if (!valid)
    {
        // An attribute pointer refers to the array buffer bound when it is set, so this must come
        // first.
        gl.glBindBuffer(GL20::GL_ARRAY_BUFFER, bufferHandle);
        // Enabled flags live in the vertex array object, so locations used for the previous shader
        // would stay on unless disabled here.
        for (int32_t i = 0; i < cachedLocations.size; ++i)
        {
            const int32_t location = cachedLocations.get(i);
            if (location >= 0)
            {
                shader.disableVertexAttribute(location);
            }
        }
        cachedLocations.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            const VertexAttribute& attribute = attributes.get(i);
            const int32_t location = shader.getAttributeLocation(attribute.alias);
            // Stored even when negative, so index i stays attribute i: locations 0, -1, 2 match
            // again for a shader that also lacks the second attribute.
            cachedLocations.add(location);
            if (location < 0)
            {
                continue;
            }
            shader.enableVertexAttribute(location);
            shader.setVertexAttribute(location, attribute.numComponents, attribute.type, attribute.normalized,
                                      attributes.vertexSize, attribute.offset);
        }
    }
    if (isDirty_)
    {
        // Selecting a vertex array object does not bind its GL_ARRAY_BUFFER, hence the explicit
        // bind before the upload.
        gl.glBindBuffer(GL20::GL_ARRAY_BUFFER, bufferHandle);
        data.uploadWhole(gl, usage);
        isDirty_ = false;
    }
    isBound_ = true;
}

void VertexBufferObjectWithVAO::unbind(ShaderProgram&)
{
    gl30().glBindVertexArray(0);
    isBound_ = false;
}

void VertexBufferObjectWithVAO::dispose()
{
    if (bufferHandle == 0)
    {
        return;
    }
    GL30& gl = gl30();
    gl.glBindBuffer(GL20::GL_ARRAY_BUFFER, 0);
    gl.glDeleteBuffer(bufferHandle);
    bufferHandle = 0;
    isBound_ = false;
    data.release();
    if (vaoHandle != -1)
    {
        IntBuffer& name = tmpHandle();
        name.put(0, vaoHandle);
        gl.glDeleteVertexArrays(1, name);
        vaoHandle = -1;
    }
}

} // namespace zid
