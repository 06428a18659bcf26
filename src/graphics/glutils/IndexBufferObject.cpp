/*
 * Keeps indices in a client copy and sends them whole to a GL element buffer. Setting values or
 * asking for a writable buffer marks the store dirty, and bind uploads and clears the mark; a set
 * while bound uploads at once. The handle is created in the constructor, so Zid::gl must exist by
 * then, and 0 afterwards means disposed.
 */
#include "graphics/glutils/IndexBufferObject.hpp"

#include "Zid.hpp"
#include "graphics/GL20.hpp"
#include "utils/Errors.hpp"

namespace zid
{

IndexBufferObject::IndexBufferObject(bool isStatic, int32_t maxIndices)
    : data(maxIndices, true, true), bufferHandle(Zid::gl->glGenBuffer()),
      usage(isStatic ? GL20::GL_STATIC_DRAW : GL20::GL_DYNAMIC_DRAW)
{
}

void IndexBufferObject::setIndices(std::span<const int16_t> indices, int32_t offset, int32_t count)
{
    data.set(indices, offset, count);
    isDirty_ = true;
    if (isBound_)
    {
        Zid::gl->glBufferData(GL20::GL_ELEMENT_ARRAY_BUFFER, data.byteBuffer->limit(), data.byteBuffer.get(),
                              usage);
        isDirty_ = false;
    }
}

ShortBuffer& IndexBufferObject::getBuffer(bool forWriting)
{
    // A call for reading must not clear a change still waiting for its upload.
    isDirty_ = isDirty_ || forWriting;
    return *data.buffer;
}

void IndexBufferObject::bind()
{
    if (bufferHandle == 0)
    {
        throw ZidRuntimeException("No buffer allocated!");
    }
    GL20& gl = *Zid::gl;
    gl.glBindBuffer(GL20::GL_ELEMENT_ARRAY_BUFFER, bufferHandle);
    if (isDirty_)
    {
        // Writes through getBuffer move only the short view's limit, so the byte limit is worked
        // out again here: 6 indices give 12 bytes.
        data.prepareUpload();
        gl.glBufferData(GL20::GL_ELEMENT_ARRAY_BUFFER, data.byteBuffer->limit(), data.byteBuffer.get(),
                        usage);
        isDirty_ = false;
    }
    isBound_ = true;
}

void IndexBufferObject::unbind()
{
    Zid::gl->glBindBuffer(GL20::GL_ELEMENT_ARRAY_BUFFER, 0);
    isBound_ = false;
}

void IndexBufferObject::dispose()
{
    if (bufferHandle == 0)
    {
        return;
    }
    GL20& gl = *Zid::gl;
    gl.glBindBuffer(GL20::GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.glDeleteBuffer(bufferHandle);
    bufferHandle = 0;
    isBound_ = false;
    data.release();
}

} // namespace zid
