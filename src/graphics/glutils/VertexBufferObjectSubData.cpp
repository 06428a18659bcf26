/*
 * Keeps vertices in a client copy backed by a GL buffer and tracks how large that buffer's storage
 * currently is. setVertices writes into the existing storage when bound and otherwise leaves the
 * upload to the next bind. The tracked size decides whether a write fits or the storage must be
 * specified anew.
 */
#include "graphics/glutils/VertexBufferObjectSubData.hpp"

#include "Zid.hpp"
#include "graphics/GL20.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "utils/Errors.hpp"

namespace zid
{

VertexBufferObjectSubData::VertexBufferObjectSubData(bool isStatic, int32_t numVertices,
                                                     const VertexAttributes& attributes)
    : data(attributes, numVertices, false), bufferHandle(0),
      usage(isStatic ? GL20::GL_STATIC_DRAW : GL20::GL_DYNAMIC_DRAW)
{
    GL20& gl = *Zid::gl;
    bufferHandle = gl.glGenBuffer();
    storageBytes = data.byteBuffer->capacity();
    gl.glBindBuffer(GL20::GL_ARRAY_BUFFER, bufferHandle);
    // A null pointer reserves the storage without filling it.
    gl.glBufferData(GL20::GL_ARRAY_BUFFER, storageBytes, nullptr, usage);
    gl.glBindBuffer(GL20::GL_ARRAY_BUFFER, 0);
}

int32_t VertexBufferObjectSubData::getNumMaxVertices() const
{
    return data.byteBuffer->capacity() / data.attributes.vertexSize;
}

void VertexBufferObjectSubData::setVertices(std::span<const float> vertices, int32_t offset, int32_t count)
{
    data.set(vertices, offset, count);
    isDirty_ = true;
    if (isBound_)
    {
        // Must come before the limit is read, since that limit is taken as the number of bytes to
        // send.
        data.prepareUpload();
        const int32_t bytes = data.byteBuffer->limit();
        // At 20 bytes per vertex, a bind that uploaded 100 vertices leaves 2000 bytes of storage;
        // setting 150 while bound needs 3000 and takes the other branch, though the client copy
        // may hold far more.
        if (bytes <= storageBytes)
        {
            Zid::gl->glBufferSubData(GL20::GL_ARRAY_BUFFER, 0, bytes, data.byteBuffer.get());
        }
        else
        {
            Zid::gl->glBufferData(GL20::GL_ARRAY_BUFFER, bytes, data.byteBuffer.get(), usage);
            storageBytes = bytes;
        }
        isDirty_ = false;
    }
}

void VertexBufferObjectSubData::bind(ShaderProgram& shader)
{
    if (bufferHandle == 0)
    {
        throw ZidRuntimeException("VertexBufferObjectSubData cannot be used after it has been disposed.");
    }
    GL20& gl = *Zid::gl;
    gl.glBindBuffer(GL20::GL_ARRAY_BUFFER, bufferHandle);
    if (isDirty_)
    {
        // The storage can shrink here, so the size is recorded for later writes while bound.
        storageBytes = data.uploadWhole(gl, usage);
        isDirty_ = false;
    }
    detail::pointAttributesAtBuffer(data.attributes, shader);
    isBound_ = true;
}

void VertexBufferObjectSubData::unbind(ShaderProgram& shader)
{
    detail::disableAttributesByName(data.attributes, shader);
    Zid::gl->glBindBuffer(GL20::GL_ARRAY_BUFFER, 0);
    isBound_ = false;
}

void VertexBufferObjectSubData::dispose()
{
    // A second dispose returns here, before any GL call.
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
