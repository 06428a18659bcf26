/*
 * Keeps vertices in a client copy and passes them to a GL buffer when they are needed. setVertices
 * marks the copy dirty, and bind uploads it if so, then points the shader's attributes at the
 * buffer. Handle 0 stands for the disposed state.
 */
#include "graphics/glutils/VertexBufferObject.hpp"

#include "Zid.hpp"
#include "graphics/GL20.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "utils/Errors.hpp"

namespace zid
{

// The client copy is built before the GL buffer is generated, so a failure there leaves no buffer
// behind.
VertexBufferObject::VertexBufferObject(bool isStatic, int32_t numVertices, const VertexAttributes& attributes)
    : data(attributes, numVertices, true), bufferHandle(Zid::gl->glGenBuffer()),
      usage(isStatic ? GL20::GL_STATIC_DRAW : GL20::GL_DYNAMIC_DRAW)
{
}

int32_t VertexBufferObject::getNumMaxVertices() const
{
    return data.byteBuffer->capacity() / data.attributes.vertexSize;
}

void VertexBufferObject::setVertices(std::span<const float> vertices, int32_t offset, int32_t count)
{
    data.set(vertices, offset, count);
    isDirty_ = true;
    // While bound, a draw may follow without another bind, so the new data has to go up now.
    if (isBound_)
    {
        data.uploadWhole(*Zid::gl, usage);
        isDirty_ = false;
    }
}

void VertexBufferObject::bind(ShaderProgram& shader)
{
    if (bufferHandle == 0)
    {
        throw ZidRuntimeException("VertexBufferObject cannot be used after it has been disposed.");
    }
    GL20& gl = *Zid::gl;
    gl.glBindBuffer(GL20::GL_ARRAY_BUFFER, bufferHandle);
    if (isDirty_)
    {
        data.uploadWhole(gl, usage);
        isDirty_ = false;
    }
    // GL ties attribute pointers to the array buffer bound at the call, so this must follow
    // glBindBuffer.
    detail::pointAttributesAtBuffer(data.attributes, shader);
    isBound_ = true;
}

void VertexBufferObject::unbind(ShaderProgram& shader)
{
    detail::disableAttributesByName(data.attributes, shader);
    Zid::gl->glBindBuffer(GL20::GL_ARRAY_BUFFER, 0);
    isBound_ = false;
}

void VertexBufferObject::dispose()
{
    if (bufferHandle == 0)
    {
        return;
    }
    GL20& gl = *Zid::gl;
    gl.glBindBuffer(GL20::GL_ARRAY_BUFFER, 0);
    gl.glDeleteBuffer(bufferHandle);
    bufferHandle = 0;
    isBound_ = false;
    data.release();
}

} // namespace zid
