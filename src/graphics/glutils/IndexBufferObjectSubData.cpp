/*
 * Keeps indices in a client copy and writes them into GL storage that is allocated once and then
 * reused. The constructor sizes that storage, and later changes overwrite its start, either at
 * once while bound or at the next bind through the dirty flag. Handle 0 marks a disposed store.
 */
#include "graphics/glutils/IndexBufferObjectSubData.hpp"

#include "Zid.hpp"
#include "graphics/GL20.hpp"
#include "utils/Errors.hpp"

namespace zid
{

IndexBufferObjectSubData::IndexBufferObjectSubData(bool isStatic, int32_t maxIndices)
    : data(maxIndices, false, false), usage(isStatic ? GL20::GL_STATIC_DRAW : GL20::GL_DYNAMIC_DRAW)
{
    GL20& gl = *Zid::gl;
    bufferHandle = gl.glGenBuffer();
    gl.glBindBuffer(GL20::GL_ELEMENT_ARRAY_BUFFER, bufferHandle);
    // Null data reserves the bytes without filling them. The size is the capacity, not the limit,
    // which is still 0 here; glBufferSubData can't grow the storage later.
    gl.glBufferData(GL20::GL_ELEMENT_ARRAY_BUFFER, data.byteBuffer->capacity(), nullptr, usage);
    gl.glBindBuffer(GL20::GL_ELEMENT_ARRAY_BUFFER, 0);
}

void IndexBufferObjectSubData::setIndices(std::span<const int16_t> indices, int32_t offset, int32_t count)
{
    data.set(indices, offset, count);
    isDirty_ = true;
    if (isBound_)
    {
        // Only the bytes up to the limit are replaced. After 12 indices, setting 6 writes bytes 0
        // to 11 and leaves 12 to 23 as they were.
        Zid::gl->glBufferSubData(GL20::GL_ELEMENT_ARRAY_BUFFER, 0, data.byteBuffer->limit(),
                                 data.byteBuffer.get());
        isDirty_ = false;
    }
}

ShortBuffer& IndexBufferObjectSubData::getBuffer(bool forWriting)
{
    isDirty_ = isDirty_ || forWriting;
    return *data.buffer;
}

void IndexBufferObjectSubData::bind()
{
    if (bufferHandle == 0)
    {
        throw ZidRuntimeException("IndexBufferObject cannot be used after it has been disposed.");
    }
    GL20& gl = *Zid::gl;
    gl.glBindBuffer(GL20::GL_ELEMENT_ARRAY_BUFFER, bufferHandle);
    if (isDirty_)
    {
        data.prepareUpload();
        gl.glBufferSubData(GL20::GL_ELEMENT_ARRAY_BUFFER, 0, data.byteBuffer->limit(), data.byteBuffer.get());
        isDirty_ = false;
    }
    isBound_ = true;
}

void IndexBufferObjectSubData::unbind()
{
    Zid::gl->glBindBuffer(GL20::GL_ELEMENT_ARRAY_BUFFER, 0);
    isBound_ = false;
}

void IndexBufferObjectSubData::dispose()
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
